#pragma once
// The tagged overlay dialogs of a model bundle, as the models see them. Models never build a
// dialog: they dismiss by tag, ask whether one is shown, or ask the interface for a dialog
// through the bundle's interface hooks. The interface layer implements it (OverlayDialogManager)
// and installs the maker once, when the library loads.

#include <QString>
#include <functional>
#include <memory>

class WindowContext;

class BundleDialogs {
public:
    virtual ~BundleDialogs() = default;
    virtual void dismissByTag(const QString& tag) = 0;
    virtual void dismissAll() = 0;
    virtual bool existing(const QString& tag) const = 0;
    // The waiting dialog (spinner, translated text, Cancel); returns its tag at once.
    virtual QString showLoading(const QString& text, std::function<void()> onCancel = {}) = 0;
    // A toast over the window; an error toast is drawn in red.
    virtual void showToast(const QString& text, bool error) = 0;

    using Maker = std::function<std::unique_ptr<BundleDialogs>(WindowContext& context)>;
    // Makes the dialogs of a bundle of this window; throws std::logic_error when no interface
    // installed a maker.
    static std::unique_ptr<BundleDialogs> make(WindowContext& context);
    static void installMaker(Maker maker);
};
