#pragma once
// A shown viewer control for the form tests: a page loaded from a string,
// its forms and their controls by index. A test class hooks the document's
// events in Loaded(), which runs after every load.
#include "html/layout/html_document.h"
#include "html/layout/html_forms.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"

#include <QApplication>
#include <QSize>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

class TFormPaneFixture : public ::testing::Test
{
protected:
    // PaintOnLoad draws the page once after loading, which places the
    // controls' widgets; without it the next event loop lays the page out.
    explicit TFormPaneFixture(QSize Size = QSize(500, 400), bool PaintOnLoad = true)
        : FSize(Size), FPaintOnLoad(PaintOnLoad)
    {
    }

    void SetUp() override
    {
        Pane = std::make_unique<THtmlPane>();
        Pane->resize(FSize);
        Pane->show();
        QApplication::processEvents();
    }

    void Load(const QString& Html)
    {
        Pane->LoadFromString(Html);
        if (FPaintOnLoad)
            Pane->PaintPanel()->repaint();
        QApplication::processEvents();
        Loaded();
    }
    virtual void Loaded() {}

    ThtDocument* Doc() const { return Pane->SectionList(); }
    THtmlForm& Form(int I = 0) const { return *Doc()->HtmlFormList.at(size_t(I)); }
    template <class T>
    T* Ctrl(int FormIndex, int I) const
    {
        return dynamic_cast<T*>(Form(FormIndex).Control(I));
    }

    std::unique_ptr<THtmlPane> Pane;

private:
    QSize FSize;
    bool FPaintOnLoad;
};
