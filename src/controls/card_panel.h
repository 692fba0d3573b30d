#pragma once
#include <QStackedWidget>

// A stack of cards of which one is shown; a combo box may pick it by index.
class TCard : public QWidget
{
    Q_OBJECT

public:
    explicit TCard(const QString& aCaption = {}, QWidget* aParent = nullptr) : QWidget(aParent), fCaption(aCaption) {}
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& aValue) { fCaption = aValue; }
    int CardIndex() const;

private:
    QString fCaption;
};

class TCardPanel : public QStackedWidget
{
    Q_OBJECT

public:
    explicit TCardPanel(QWidget* aParent = nullptr) : QStackedWidget(aParent) {}

    int CardCount() const { return count(); }
    TCard* Cards(int aIndex) const { return qobject_cast<TCard*>(widget(aIndex)); }
    TCard* AddCard(const QString& aCaption);
    TCard* ActiveCard() const { return qobject_cast<TCard*>(currentWidget()); }
    void SetActiveCard(TCard* aCard);
    int ActiveCardIndex() const { return currentIndex(); }
    // An index outside the cards leaves the active card as it is.
    void SetActiveCardIndex(int aIndex);
};
