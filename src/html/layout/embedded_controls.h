#pragma once
// Inline objects of the text flow that carry a real window control: panels
// the host fills, inline frames, progress bars and meters. The layout never
// touches widgets itself; it reaches them through TEmbeddedControl, which the
// viewer implements (viewer/embedded_widgets.h) and installs.

#include "html/layout/floating_objects.h"
#include "html/style/ht_globals.h"

#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class QPainter;
class TSection;
class TCellBasic;
class ThtDocument;
class ThvPanel;

// One window control as the page sees it.
class TEmbeddedControl
{
public:
    virtual ~TEmbeddedControl() = default;
    // The widget itself (ThvPanel, QProgressBar, ThvMeter, the child viewer).
    virtual QObject* Object() const = 0;
    virtual QRect Bounds() const = 0;
    virtual void SetBounds(const QRect& R) = 0;
    // The control's own wish to be seen (a panel's visibility flag).
    virtual bool WantsVisible() const = 0;
    virtual void SetShown(bool Show) = 0;
    virtual ThtColor BackgroundColor() const { return clNone; }
    // Draws the control's picture into Canvas at R; false when it has none.
    virtual bool PaintPicture(QPainter* Canvas, const QRect& R) { (void)Canvas, (void)R; return false; }
    // Panels only: the host's widget, and its component name (false: invalid or taken).
    virtual ThvPanel* AsPanel() const { return nullptr; }
    virtual bool TrySetName(const QString& Name) { (void)Name; return false; }
};

// The values a bar starts with; Meter adds the ranges.
struct TBarSettings
{
    bool Meter = false;
    bool HasValue = false;
    int32_t Min = 0;
    int32_t Max = 100;
    int32_t Position = 0;
    int32_t Low = 0;
    int32_t High = 100;
    int32_t Optimum = 50;
};

// Creates controls on a paint panel. Parent null: a copy's control without owner.
class TEmbeddedControlFactory
{
public:
    virtual ~TEmbeddedControlFactory() = default;
    virtual std::unique_ptr<TEmbeddedControl> CreatePanel(QWidget* Parent, const ThtDocument* Doc) = 0;
    virtual std::unique_ptr<TEmbeddedControl> CreatePanelCopy(QWidget* Parent, const TEmbeddedControl& Source) = 0;
    virtual std::unique_ptr<TEmbeddedControl> CreateBar(QWidget* Parent, const TBarSettings& Settings) = 0;
    // Src empty: the frame loads nothing. Url receives the expanded source.
    virtual std::unique_ptr<TEmbeddedControl> CreateFrame(QWidget* Parent, const ThtDocument* Doc,
                                                          const QString& Src, bool Load, QString& Url) = 0;
};

// The factory objects use; null (no controls, sizes only) until a viewer installs one.
TEmbeddedControlFactory* EmbeddedControlFactory();
void SetEmbeddedControlFactory(TEmbeddedControlFactory* Factory);

class TControlObj : public TSizeableObj
{
public:
    TControlObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TControlObj(TCellBasic* Parent, const TControlObj& Source);

    virtual ThtColor GetBackgroundColor() const;
    TEmbeddedControl* GetControl() const { return FControl.get(); }

    void DrawLogicInline(QPainter* Canvas, TFontObj* FO, int32_t AvailableWidth, int32_t AvailableHeight) override;
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;

    int32_t SetWidth = 0;
    int32_t SetHeight = 0;
    bool ShowIt = false;

protected:
    // Specified pixel sizes (not percentages) of the element, onto the control.
    void ApplySpecifiedSize();
    void TakeNaturalSize();
    // Shows or hides a live control after it was placed by a paint.
    void ShowControl();
    std::unique_ptr<TEmbeddedControl> FControl;
};

class TPanelObj : public TControlObj
{
public:
    TPanelObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop, bool ObjectTag);
    TPanelObj(TCellBasic* Parent, const TPanelObj& Source);
    ~TPanelObj() override;

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    ThtColor GetBackgroundColor() const override;
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;
    // The host's panel widget, null without a viewer.
    ThvPanel* Panel() const;
    // Leaves the document's panel list (OBJECT elements the host declined).
    void Unregister();

    QString Name, Source, Type;
    QObject* FUserData = nullptr;
    TPanelObj* FMyPanelObj = nullptr;

private:
    TEmbeddedControl* FOPanel = nullptr;  // in a copy: the source's panel
    bool FRegistered = false;
};

class TFrameObj : public TControlObj
{
public:
    TFrameObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop);
    TFrameObj(TCellBasic* Parent, const TFrameObj& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    ThtColor GetBackgroundColor() const override;
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;

    QString FSource;
    QString FUrl;
    int32_t frMarginWidth = 0;
    int32_t frMarginHeight = 0;
    bool NoScroll = false;

private:
    void CreateFrame(bool Load);
};

// PROGRESS and METER: one class family, the settings tell them apart.
class TBarObj : public TControlObj
{
public:
    TBarObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop, bool Meter);
    TBarObj(TCellBasic* Parent, const TBarObj& Source);

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    void DrawInline(QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;
    const TBarSettings& Settings() const { return FSettings; }

private:
    TBarSettings FSettings;
};

class TProgressObj : public TBarObj
{
public:
    TProgressObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop)
        : TBarObj(Parent, Position, L, Prop, false)
    {
    }
    using TBarObj::TBarObj;
};

class TMeterObj : public TBarObj
{
public:
    TMeterObj(TCellBasic* Parent, int32_t Position, const TAttributeList* L, const TProperties* Prop)
        : TBarObj(Parent, Position, L, Prop, true)
    {
    }
    using TBarObj::TBarObj;
};

// The document's panels (not owned), in build order.
const std::vector<TPanelObj*>& PanelList(const ThtDocument* Doc);
// Clears ShowIt of every panel of Doc; the next paint shows those it draws.
void HideControls(const ThtDocument* Doc);
// After a paint: hides the panels that paint did not draw.
void HideUndrawnPanels(const ThtDocument* Doc);

// Section operations: each object is created at the end of the section's
// text with source position Index and stands there as one object character.
TPanelObj* AddPanel(TSection* Section, const TAttributeList* L, TCellBasic* ACell, int32_t Index,
                    const TProperties* Prop);
TFrameObj* AddFrame(TSection* Section, const TAttributeList* L, TCellBasic* ACell, int32_t Index,
                    const TProperties* Prop);
TProgressObj* AddProgress(TSection* Section, const TAttributeList* L, TCellBasic* ACell, int32_t Index,
                          const TProperties* Prop);
TMeterObj* AddMeter(TSection* Section, const TAttributeList* L, TCellBasic* ACell, int32_t Index,
                    const TProperties* Prop);
// OBJECT: the panel is made first and placed only when the host wants it.
std::unique_ptr<TPanelObj> CreatePanel(const TAttributeList* L, TCellBasic* ACell, int32_t Position,
                                       const TProperties* Prop);
TPanelObj* AddPanel1(TSection* Section, std::unique_ptr<TPanelObj> Panel, int32_t Index);
