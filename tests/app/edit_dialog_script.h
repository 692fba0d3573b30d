#pragma once
// Runs an item's own editor dialog with a test script in place of the user.
#include "framework/edit_form.h"
#include "model/resource_item.h"

#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// Opens aItem's editor through the model and hands the shown form, which
// must be a TForm, to aScript; aScript's answer closes the dialog.
template<class TForm>
bool EditWithScript(TResourceItem* aItem, const std::function<int(TForm&)>& aScript, bool aCanCancel = false)
{
    SetEditDialogRunner([&](TEditForm& aForm) {
        auto* form = dynamic_cast<TForm*>(&aForm);
        EXPECT_NE(form, nullptr);
        if (!form)
            return int(QDialog::Rejected);
        aForm.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&aForm));
        return aScript(*form);
    });
    return aItem->EditDialog(nullptr, aCanCancel, drtNone);
}
