#pragma once
// The document's side of its font runs: the link list, the tab order of link
// focus controls and the viewer's answers to link focus and keys.

#include "html/layout/font_runs.h"

#include <functional>

class QWidget;
class ThtDocument;

class ThtDocumentLinks : public ThtFontRunHost
{
public:
    explicit ThtDocumentLinks(ThtDocument* ADocument) : FDocument(ADocument) {}

    int32_t RunPixelsPerInch() const override;
    TLinkList& LinkList() override { return FLinkList; }
    bool StopTab() const override;
    std::unique_ptr<ThtLinkFocusControl> CreateLinkFocusControl(TFontObj* Run) override;
    int TabOrderCount() const override;
    void AddToTabOrder(const QString& Key, ThtLinkFocusControl* Control) override;
    void RemoveFromTabOrder(ThtLinkFocusControl* Control) override;
    void ControlEnterEvent(TFontObj* Sender) override;
    void InvalidatePanel() override;
    void FollowLink(const TUrlTarget& Target) override;
    void ViewerKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;

    // Set by the viewer, which makes the focus widgets; without it links get
    // no focus controls.
    std::function<std::unique_ptr<ThtLinkFocusControl>(QWidget* Panel, TFontObj* Run)> FocusControlFactory;
    std::function<void(TFontObj* Sender)> OnControlEnter;
    std::function<void(const TUrlTarget& Target)> OnFollowLink;
    std::function<void(int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

private:
    ThtDocument* FDocument;
    TLinkList FLinkList;
};
