#pragma once
// The pages a viewer was on: newest first, with the place in each page and
// the values its form fields had when it was left.
#include "html/foundation/url_routines.h"
#include "html/layout/form_data.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>


class THistoryItem
{
public:
    THistoryItem() = default;
    virtual ~THistoryItem() = default;
    THistoryItem(const THistoryItem&) = delete;
    THistoryItem& operator=(const THistoryItem&) = delete;

    QString Url() const { return FUrl; }
    void SetUrl(const QString& Value) { FUrl = Value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t Value) { FPosition = Value; }
    ThtDocType FileType() const { return FFileType; }
    void SetFileType(ThtDocType Value) { FFileType = Value; }

private:
    QString FUrl;
    QString FTitle;
    int32_t FPosition = 0;
    ThtDocType FFileType = ThtDocType::HTMLType;
};

class ThvHistoryItem : public THistoryItem
{
public:
    TFormData* FormData() const { return FFormData.get(); }
    // The item takes over Value and frees what it held before.
    void SetFormData(std::unique_ptr<TFormData> Value) { FFormData = std::move(Value); }
    std::unique_ptr<TFormData> TakeFormData() { return std::move(FFormData); }

private:
    std::unique_ptr<TFormData> FFormData;
};

class THistory
{
public:
    THistory() = default;
    virtual ~THistory() = default;
    THistory(const THistory&) = delete;
    THistory& operator=(const THistory&) = delete;

    // Index := 0, all items freed.
    void Clear();
    // Out-of-range indexes are ignored.
    void Delete(int Index);
    // Index is clamped into 0..Count; the history owns the item.
    void Insert(int Index, std::unique_ptr<THistoryItem> Item);
    // Null when Index is out of range (also when the history is empty).
    THistoryItem* GetItem(int Index) const;
    // The newest entry of the run of consecutive entries with Url that ends
    // at Index: a page's form data lives in that entry.
    int FirstOfSameUrl(const QString& Url, int Index) const;

    int Count() const { return int(FHistory.size()); }
    int Index() const { return FIndex; }
    void SetIndex(int Value) { FIndex = Value; }

private:
    std::vector<std::unique_ptr<THistoryItem>> FHistory;
    int FIndex = 0;
};

// A history of viewer pages; every item is a ThvHistoryItem.
class ThvHistory : public THistory
{
public:
    ThvHistoryItem* GetItem(int Index) const { return dynamic_cast<ThvHistoryItem*>(THistory::GetItem(Index)); }
    void Insert(int Index, std::unique_ptr<ThvHistoryItem> Item) { THistory::Insert(Index, std::move(Item)); }
};
