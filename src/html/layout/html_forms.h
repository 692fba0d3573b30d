#pragma once
// One form of a page: its attributes and its controls as a group (reset,
// submission strings, saved data, sizes before layout).
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class TAttributeList;
class TFormControlObj;
class ThtDocument;

class THtmlForm
{
public:
    // Appends itself to the document's form list; L may be null.
    THtmlForm(ThtDocument* AMasterList, const TAttributeList* L);
    ~THtmlForm();
    THtmlForm(const THtmlForm&) = delete;
    THtmlForm& operator=(const THtmlForm&) = delete;

    // The form takes the control over.
    void InsertControl(std::unique_ptr<TFormControlObj> Ctrl);
    void ResetControls();
    // name=value lines of every control, disabled ones included.
    QStringList GetFormSubmission() const;
    // Hands the strings of the enabled controls (and ButtonSubmission) to the
    // document's SubmitForm; nothing happens without that callback.
    void SubmitTheForm(const QString& ButtonSubmission);
    void SetFormData(const QStringList& SL);
    void SetSizes(QPainter* Canvas);
    // Enter in a single-line field submits.
    void ControlKeyReturn();

    int Count() const { return int(ControlList.size()); }
    TFormControlObj* Control(int I) const { return ControlList[size_t(I)].get(); }

    ThtDocument* Document = nullptr;
    QString Method = QStringLiteral("Get");
    QString Action;
    QString Target;
    QString EncType;
    int NonHiddenCount = 0;

private:
    std::vector<std::unique_ptr<TFormControlObj>> ControlList;
};
