#pragma once
// The "Items" array of an owning list, shared by the item and resource lists.
// An item whose save fails is left out and logged, so one broken item does
// not cost the others; a failure of the array itself leaves no trace of it.
#include "model/item.h"
#include "model/json_writer.h"
#include <QList>
#include <exception>

template <class TElem>
void SaveItemsArray(TJSONWriter& aJSON, TJSONSaveParmas aParams, const QList<TElem*>& aItems, const QString& aFunction)
{
    if (aItems.isEmpty())
        return;
    const TJSONWriter::TMark outer = aJSON.Mark();
    try {
        aJSON.Key("Items");
        aJSON.BeginArray();
        for (TElem* item : aItems) {
            const TJSONWriter::TMark mark = aJSON.Mark();
            try {
                aJSON.BeginObject();
                item->SaveToJSON(aJSON, aParams);
                aJSON.EndObject();
            } catch (const std::exception& e) {
                aJSON.Rollback(mark);
                TItem::LogFailure(QStringLiteral("%1: %2 left out").arg(aFunction, item->ClassName()), e);
            }
        }
        aJSON.EndArray();
    } catch (const std::exception& e) {
        aJSON.Rollback(outer);
        TItem::LogFailure(aFunction, e);
    }
}
