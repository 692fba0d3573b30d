#pragma once
#include <QLineEdit>
#include <functional>

// The stock search box: an edit with a search button; Enter or the button
// invokes the search.
class TSearchBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit TSearchBox(QWidget* aParent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString& aValue) { setText(aValue); }
    QString TextHint() const { return placeholderText(); }
    void SetTextHint(const QString& aValue) { setPlaceholderText(aValue); }
    // Fires OnInvokeSearch.
    virtual void InvokeSearch();

    // Every change of the text, typed or set.
    std::function<void()> OnChange;
    std::function<void()> OnInvokeSearch;

protected:
    // Pastes the clipboard's text; the place where descendants clean it.
    virtual void Paste();
    // Whether Return stays with the box (it runs a search) instead of going
    // on to the window.
    virtual bool ReturnIsOwn() const;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void contextMenuEvent(QContextMenuEvent* aEvent) override;
};

// Search box for MQTT topics. Unless wildcards are possible, "#" and "+"
// can be neither typed nor pasted: a pasted text loses them and is inserted
// as one undoable replacement.
// A topic is taken as a whole: what is typed counts once it is finished
// (Return, the search, the focus moving on, the box hidden as its window
// closes), not with every key, whose prefixes are topics of their own.
class TveskTopicSearchBox : public TSearchBox
{
    Q_OBJECT
    Q_PROPERTY(bool WildcardsPossible READ WildcardsPossible WRITE SetWildcardsPossible)

public:
    explicit TveskTopicSearchBox(QWidget* aParent = nullptr) : TSearchBox(aParent) {}

    bool WildcardsPossible() const { return fWildcardsPossible; }
    void SetWildcardsPossible(bool aValue) { fWildcardsPossible = aValue; }

    // aText without "#" and "+"; aRemoved tells whether anything went.
    static QString WithoutWildcards(const QString& aText, bool& aRemoved);

    // The topic as it stands, shown; the same topic shown again leaves what
    // is being typed over it.
    void ShowTopic(const QString& aTopic);
    // Unbound: the next topic shown replaces the text, whatever was typed.
    void ForgetTopic() { fShown = false; }
    // The typed text differs from the topic last shown or finished.
    bool EditPending() const { return text() != fTopic; }
    // Takes what is typed as the topic: OnEditFinished when it changed.
    void FinishEdit();
    void InvokeSearch() override;

    std::function<void()> OnEditFinished;

protected:
    void Paste() override;
    // Return finishes the topic (and searches): always the box's own.
    bool ReturnIsOwn() const override { return true; }
    void keyPressEvent(QKeyEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void focusOutEvent(QFocusEvent* aEvent) override;
    void hideEvent(QHideEvent* aEvent) override;

private:
    bool fWildcardsPossible = false;
    QString fTopic;
    bool fShown = false;
};
