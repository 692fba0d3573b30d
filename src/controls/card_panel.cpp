/*
 * Adds cards to a stack and switches between them; a foreign card or an index out of range changes
 * nothing, and a card outside a stack has index -1.
 */
#include "controls/card_panel.h"

int TCard::CardIndex() const
{
    auto* panel = qobject_cast<QStackedWidget*>(parentWidget());
    return panel ? panel->indexOf(const_cast<TCard*>(this)) : -1;
}

TCard* TCardPanel::AddCard(const QString& aCaption)
{
    auto* card = new TCard(aCaption, this);
    addWidget(card);
    return card;
}

void TCardPanel::SetActiveCard(TCard* aCard)
{
    if (aCard && indexOf(aCard) >= 0)
        setCurrentWidget(aCard);
}

void TCardPanel::SetActiveCardIndex(int aIndex)
{
    if (aIndex >= 0 && aIndex < count())
        setCurrentIndex(aIndex);
}
