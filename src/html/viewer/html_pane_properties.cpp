// Settings whose write does more than store the value, and the application
// events that the document raises itself.

#include "html/viewer/html_pane.h"

#include "html/layout/html_document.h"

// The comparison comes first so that setting the text already held costs no reformat; Retext sees
// a real change only.
void THtmlPane::SetText(const QString& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    Retext(ThtRetextMode::rtmNewText);
}

void THtmlPane::SetServerRoot(const QString& Value)
{
    QString S = Value.trimmed();
    // One trailing slash goes, so "/srv/www/" becomes "/srv/www"; the size test keeps a lone "/"
    // from turning into an empty root.
    if (S.endsWith(u'/') && S.size() > 1)
        S.chop(1);
    THtBase::SetServerRoot(S);
}

QVector<QRgb> THtmlPane::GetPalette()
{
    // update() only queues a repaint, so the palette is returned before that repaint runs.
    update();
    return Palette();
}

// ---------------------------------------------------------------------------
// Events handed to the document

void THtmlPane::SetOnBitmapRequest(const TGetBitmapEvent& Value)
{
    THtBase::SetOnBitmapRequest(Value);
    // A document that already exists holds its own handler, so it needs the new one as well.
    if (FSectionList)
        FSectionList->GetBitmap = Value;
}

void THtmlPane::SetOnBitmapRequested(const TGetBitmapEvent& Value)
{
    THtBase::SetOnBitmapRequested(Value);
    if (FSectionList)
        FSectionList->GottenBitmap = Value;
}

void THtmlPane::SetOnImageRequested(const TGetImageEvent& Value)
{
    THtBase::SetOnImageRequested(Value);
    if (FSectionList)
        FSectionList->GottenImage = Value;
}

std::function<void(QObject*, const QString&, QString&)> THtmlPane::OnExpandName() const
{
    // The pane reads this handler from the document; with no document the result is an empty
    // function, so test it before calling.
    return FSectionList ? FSectionList->OnExpandName : nullptr;
}

void THtmlPane::SetOnExpandName(const std::function<void(QObject*, const QString&, QString&)>& Value)
{
    if (FSectionList)
        FSectionList->OnExpandName = Value;
}
