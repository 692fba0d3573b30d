#pragma once
// Font runs of a text section: each run colours and sizes the characters from
// its position up to the next run. Link runs also carry the four link fonts
// and, on the first run of a link, the control that lets it take keyboard focus.

#include "html/foundation/link_targets.h"
#include "html/style/html_fonts.h"
#include "html/style/style_types.h"

#include <QString>
#include <Qt>
#include <array>
#include <cstdint>
#include <memory>

class TFontObj;
class TLinkList;
class TSection;

// The focus control of a link; the viewer makes it (a widget), layout only
// tells it which run answers its focus and key events.
class ThtLinkFocusControl
{
public:
    virtual ~ThtLinkFocusControl() = default;
    virtual void BindTo(TFontObj* Run) = 0;
};

// A run's font or link fonts in one pointer: shared ones belong to the host's
// pool, which keeps them for as long as its runs; a run outside any host owns
// its own (the lowest bit says which). A large page holds many thousands of
// runs, and a shared pointer would take twice the room.
template <class T> class TRunShare
{
public:
    TRunShare() = default;
    ~TRunShare() { reset(); }
    TRunShare(const TRunShare&) = delete;
    TRunShare& operator=(const TRunShare&) = delete;

    // P stays alive as long as the run: it comes from its host's pool.
    void Share(T* P)
    {
        reset();
        FBits = reinterpret_cast<std::uintptr_t>(P);
    }
    void Own(std::unique_ptr<T> P)
    {
        reset();
        if (P)
            FBits = reinterpret_cast<std::uintptr_t>(P.release()) | cOwned;
    }
    void reset()
    {
        if (FBits & cOwned)
            delete get();
        FBits = 0;
    }
    T* get() const { return reinterpret_cast<T*>(FBits & ~cOwned); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return FBits != 0; }
    friend bool operator==(const TRunShare& A, const TRunShare& B) { return A.get() == B.get(); }
    friend bool operator==(const TRunShare& A, std::nullptr_t) { return !A; }

private:
    static constexpr std::uintptr_t cOwned = 1;
    static_assert(alignof(T) > 1);
    std::uintptr_t FBits = 0;
};

// What runs need of their document and viewer.
class ThtFontRunHost
{
public:
    virtual ~ThtFontRunHost() = default;
    virtual int32_t RunPixelsPerInch() const = 0;
    virtual TLinkList& LinkList() = 0;
    // Set for documents with so many links that they get no focus controls.
    virtual bool StopTab() const = 0;
    // A new focus control on the document's panel bound to Run; null when
    // there is no panel (copies made for printing).
    virtual std::unique_ptr<ThtLinkFocusControl> CreateLinkFocusControl(TFontObj* Run) = 0;
    virtual int TabOrderCount() const = 0;
    virtual void AddToTabOrder(const QString& Key, ThtLinkFocusControl* Control) = 0;
    virtual void RemoveFromTabOrder(ThtLinkFocusControl* Control) = 0;
    // A link took the focus.
    virtual void ControlEnterEvent(TFontObj* Sender) = 0;
    virtual void InvalidatePanel() = 0;
    // Enter on a focused link.
    virtual void FollowLink(const TUrlTarget& Target) = 0;
    // Any other key on a focused link goes on to the viewer.
    virtual void ViewerKeyDown(int& Key, Qt::KeyboardModifiers Shift) = 0;
    // The run font equal to F that the host's runs share. The host keeps
    // what it hands out for as long as its runs: they hold it by pointer.
    std::shared_ptr<ThtFont> ShareFont(const ThtFont& F) { return FRunFonts.Share(F); }
    // The same for a run, which holds it by pointer. Highlighted code
    // switches among a few fonts at every word: the last ones handed out
    // are looked at before the pool.
    ThtFont* ShareRunFont(const ThtFont& F);
    // Link fonts the same way: a page's links mostly look alike.
    TFontInfoArray* ShareLinkFonts(const TFontInfoArray& A);
    // Only once none of the host's runs is left.
    void ClearFonts()
    {
        FRecentRunFonts.fill(nullptr);
        FRecentLinkFonts.fill(nullptr);
        FRunFonts.Clear();
    }

private:
    // The last used first.
    std::array<ThtFont*, 8> FRecentRunFonts{};
    std::array<TFontInfoArray*, 4> FRecentLinkFonts{};
    ThtFontPool FRunFonts;
};

// The tab-order key of a focus control: explicit tab index, then arrival.
QString LinkTabOrderKey(int TabIndex, int Count);

class TFontObj : public TFontObjBase
{
public:
    // ADocument may be null for a section outside any document.
    TFontObj(TSection* ASection, ThtFontRunHost* ADocument, const ThtFont& F, int32_t Position);
    // A copy for printing: no link states, title or focus control.
    TFontObj(TSection* ASection, ThtFontRunHost* ADocument, const TFontObj& T);
    ~TFontObj() override;

    void ReplaceFont(const ThtFont& F);
    void ConvertFont(const ThtFontInfo& FI);
    void FontChanged();
    int32_t GetOverhang() const { return Overhang; }
    int32_t GetHeight(int32_t& Desc) const;

    bool Visited() const { return FVisited; }
    bool Hover() const { return FHover; }
    void SetVisited(bool Value);
    void SetHover(bool Value);
    void SetAllHovers(TLinkList& List, bool Value);
    QString GetURL() const;
    int32_t YValue() const { return FYValue; }
    void SetYValue(int32_t Y);
    void CreateTabControl(int TabIndex);
    // Takes the focus control out of the tab order and frees it.
    void ReleaseTabControl();
    void CreateFIArray();

    // The focus control's events; the run they are bound to answers them.
    void FocusGained();
    void FocusLost();
    // Returns with Key 0 when the key was used.
    void KeyPressed(int& Key, Qt::KeyboardModifiers Shift);

    TSection* Section() const { return FInSection ? FSection : nullptr; }
    // A run of a section reaches its host through the section.
    ThtFontRunHost* Document() const;

    // The title of the element the run belongs to; empty without one.
    const QString& Title() const;
    void SetTitle(const QString& Value);
    // The run's element is visibility:hidden: its characters take their
    // room but are not painted.
    bool Hidden() const { return FHidden; }
    void SetHidden(bool Value) { FHidden = Value; }

    // The font's metrics: read from the shared font, which is never changed
    // in place, instead of kept in every run.
    int32_t tmHeight() const { return TheFont->tmHeight; }
    int32_t tmMaxCharWidth() const { return TheFont->tmMaxCharWidth; }
    int32_t FontHeight() const { return TheFont->tmHeight + TheFont->tmExternalLeading; }
    int32_t Descent() const { return TheFont->tmDescent; }

    // Members by size, pointers first: a large page holds many thousands of
    // runs, and this order leaves them no padding (72 bytes, a smaller
    // malloc class than 88).
    // Shared with the document's other runs of the same font: replaced, never
    // changed in place.
    TRunShare<ThtFont> TheFont;
    // Link runs: shared like TheFont once the run is made a link. A run is in
    // the document's link list only while it has these.
    TRunShare<TFontInfoArray> FIArray;
    std::unique_ptr<ThtLinkFocusControl> TabControl;
    int32_t Pos = 0;
    int32_t Overhang = 0;

private:
    int32_t FYValue = 0;

public:
    bool Active = false;
    ThtAlignmentStyle SScript = ThtAlignmentStyle::aNone;

private:
    friend class TFontList;
    void SetOwner(TSection* ASection, ThtFontRunHost* ADocument);
    void SetFont(const ThtFont& F);
    void SetLinkState();
    // This run and the following runs of the same link in the link list.
    template <class F> void ForLinkRuns(F Apply);

    // One byte for the four flags, so that they fit beside Active and SScript.
    bool FVisited : 1 = false;
    bool FHover : 1 = false;
    bool FInSection : 1 = false;  // FSection is set, else FOwnHost
    bool FHasHost : 1 = false;
    bool FHidden : 1 = false;
    // The section's host is the run's: only a run outside any section keeps one.
    union {
        TSection* FSection;
        ThtFontRunHost* FOwnHost;
    };
    std::unique_ptr<const QString> FTitle;  // few runs have a title
};

// The runs of one section in ascending Pos; the list owns them.
class TFontList : public TFontObjBaseList
{
public:
    TFontList() = default;
    TFontList(TSection* ASection, ThtFontRunHost* ADocument, const TFontList& T);

    TFontObj* GetFont(int Index) const { return static_cast<TFontObj*>((*this)[Index]); }
    ThtFont* GetFontAt(int32_t Posn, int32_t& OHang) const;
    TFontObj* GetFontObjAt(int32_t Posn) const;
    int32_t GetFontObjAt(int32_t Posn, int32_t Leng, TFontObj*& Obj) const;
    // Buffer character N was removed: runs after it move back and runs left
    // empty are dropped, handing a focus control on to the rest of the link.
    void Decrement(int32_t N, ThtFontRunHost* Document);
    // The last run starting at or before Posn; -1 before the first.
    int RunIndexAt(int32_t Posn) const;

protected:
    explicit TFontList(bool AOwnsObjects) : TFontObjBaseList(AOwnsObjects) {}
};

// The document's link runs in the order they were registered; not owning.
class TLinkList : public TFontList
{
public:
    TLinkList() : TFontList(false) {}
};
