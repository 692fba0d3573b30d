/*
 * Supplies the working parts of the test doubles: a variable that turns its text into a state and
 * numbers, a store that owns four lists and passes notifications on to them, and a hook that makes
 * page lists open recording windows. The window hook works through one file-wide pointer, so a
 * single factory should be alive at a time.
 */
#include "live_fixtures.h"

#include "model/class_registry.h"

void TTestVariable::CalcValue(TVariableValue& aValue, bool, bool)
{
    const QString text = aValue.Parsed;
    aValue.StrValue = text;
    // Matches are exact and case-sensitive, so "!ERR" counts as valid.
    aValue.State = text == QLatin1String("!err")    ? vvsError
                   : text == QLatin1String("!off")  ? vvsDisabled
                   : text == QLatin1String("!bad")  ? vvsInvalid
                   : text == QLatin1String("!hide") ? vvsInvisible
                                                    : vvsValid;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // "50" gives 50 and 0.5; text that is not a number, markers included, gives 0 for both.
    aValue.FloatValue = ok ? number : 0;
    aValue.ScaleValue = ok ? number / 100 : 0;
}

TTestDesignStore::TTestDesignStore()
    : fColors(TResourceColorList::CreateManualEx(this)), fFonts(TResourceFontList::CreateManualEx(this)),
      fVariables(new TResourceItemList(this)), fPages(new TResourcePageList(this))
{
}

TTestDesignStore::~TTestDesignStore()
{
    for (TItem* list : {static_cast<TItem*>(fPages), static_cast<TItem*>(fVariables), static_cast<TItem*>(fFonts),
                        static_cast<TItem*>(fColors)}) {
        // Detached first, so the list no longer has this store as owner when its destructor runs.
        list->SetOwner(nullptr);
        delete list;
    }
}

TResourceItemList* TTestDesignStore::GetListForClass(const QMetaObject* aClass)
{
    // Compares exact meta-objects: a class derived from TResourceColor gets nullptr.
    if (aClass == &TResourceColor::staticMetaObject)
        return fColors;
    if (aClass == &TResourceFont::staticMetaObject)
        return fFonts;
    return nullptr;
}

void TTestDesignStore::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TBaseRepository::Notification(aCode, aSender, aItem, aCollection);
    for (TItem* list : {static_cast<TItem*>(fColors), static_cast<TItem*>(fFonts), static_cast<TItem*>(fVariables),
                        static_cast<TItem*>(fPages)})
        list->Notification(aCode, aSender, aItem, aCollection);
}

TRecordingWindow::~TRecordingWindow()
{
    // As a document window does: the list hears that its window is gone.
    if (fList)
        fList->Notification(NotificationCode::WindowClosed, nullptr, nullptr, nullptr);
}

namespace
{
TRecordingWindowFactory* gFactory = nullptr;
}

TRecordingWindowFactory::TRecordingWindowFactory()
{
    // Set before the hook, because the lambda captures nothing and reaches the counters through
    // this pointer.
    gFactory = this;
    TResourcePageList::SetMDIFormFactory([](TResourcePageList* aList) -> TDocumentWindow* {
        auto* window = new TRecordingWindow(aList);
        gFactory->fLast = window;
        ++gFactory->fMade;
        return window;
    });
}

TRecordingWindowFactory::~TRecordingWindowFactory()
{
    // Unhooked before the pointer is cleared, so the lambda cannot run with a null gFactory.
    TResourcePageList::SetMDIFormFactory(nullptr);
    gFactory = nullptr;
}

TResourceGraphicText* AddText(TResourcePage* aPage, TResourceVariable* aVariable, const QRect& aPosAndSize)
{
    TResourceGraphicText* text = TResourceGraphicText::CreateManual(aVariable);
    text->SetPosAndSize(aPosAndSize);
    aPage->ResourceGraphics()->AddToEnd(text);
    return text;
}

namespace
{
// The comma expression runs the registration during static initialisation; true merely gives the
// constant a value.
const bool gLiveRegistered = (RegisterItemClass<TTestVariable>(), true);
} // namespace
