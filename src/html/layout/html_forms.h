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
class ThtFormWidget;
class TRadioButtonFormControlObj;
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

    // Radio groups (form_checks.cpp). A group is the radio buttons of this
    // form whose names are equal ignoring case; a nameless one has none.
    void DoRadios(TRadioButtonFormControlObj* Radio);
    // An arrow key (Qt key code) in the windowed control Sender: inside a
    // radio group it checks and focuses the neighbour (no wrap-around) and
    // sets Key to 0; any other key or sender leaves Key as it was.
    void AKeyDown(const ThtFormWidget* Sender, int& Key);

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
