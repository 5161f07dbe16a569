#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace vorrata {

/** The narrow window that shows only the now-playing panel. */
inline constexpr double kMiniWidth = 320;
inline constexpr double kSidebarWidth = 240;
inline constexpr double kFullWidth = 1360;
inline constexpr double kFullHeight = 740;

/**
 * The mini player's state, one per application: `isOn` is the user's wish, `phase` where the
 * window really is. Each setter notifies only when the value changes. Main thread only.
 */
class MiniMode final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOn READ isOn WRITE setOn NOTIFY isOnChanged)
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(bool hasSlideWidth READ hasSlideWidth NOTIFY slideWidthChanged)
    Q_PROPERTY(double slideWidth READ slideWidthOrZero NOTIFY slideWidthChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    /** The window's own menu bar, which stays in the mini window: the way back to the full one. */
    Q_PROPERTY(
        double menuBarHeight READ menuBarHeight WRITE setMenuBarHeight NOTIFY menuBarHeightChanged)
    /** The now-playing panel draws its edge towards the browse column (not in mini mode). */
    Q_PROPERTY(bool showsPanelEdge READ showsPanelEdge NOTIFY phaseChanged)

public:
    enum class Phase { Full, Collapsing, Mini, Expanding };

    using QObject::QObject;

    [[nodiscard]] bool isOn() const noexcept { return mIsOn; }
    void setOn(bool on);
    /** The "Mini Player" / "Full Player" command. */
    Q_INVOKABLE void toggle() { setOn(!mIsOn); }

    [[nodiscard]] Phase phase() const noexcept { return mPhase; }
    void setPhase(Phase phase);
    /** "full", "collapsing", "mini" or "expanding". */
    [[nodiscard]] QString phaseName() const;
    /** Every phase but `Mini` has a column beside the panel, so an edge between them. */
    [[nodiscard]] bool showsPanelEdge() const noexcept { return mPhase != Phase::Mini; }

    /** While set, the sidebar and browse column keep this window width between them. */
    [[nodiscard]] const std::optional<double>& slideWidth() const noexcept { return mSlideWidth; }
    void setSlideWidth(std::optional<double> width);
    [[nodiscard]] bool hasSlideWidth() const noexcept { return mSlideWidth.has_value(); }
    [[nodiscard]] double slideWidthOrZero() const noexcept { return mSlideWidth.value_or(0); }

    /**
     * The window's first height: the full content height under the window's own menu bar,
     * which takes its height inside the window.
     */
    Q_INVOKABLE double windowHeight(double menuBarHeight) const noexcept {
        return kFullHeight + menuBarHeight;
    }
    /**
     * The least window height in `phase` (a phase name): the full content under the menu bar
     * while the window is full, the now-playing panel's `miniHeight` under it otherwise. Every
     * input is an argument, so a binding follows each of them.
     */
    Q_INVOKABLE double minimumWindowHeight(const QString& phase, double miniHeight,
                                           double menuBarHeight) const;

    /** The content height the now-playing panel needs in mini mode. */
    [[nodiscard]] double height() const noexcept { return mHeight; }
    void setHeight(double height);

    [[nodiscard]] double menuBarHeight() const noexcept { return mMenuBarHeight; }
    void setMenuBarHeight(double height);
    /** The mini window's height inside its decorations: the menu bar over the panel. */
    [[nodiscard]] double miniContentHeight() const noexcept { return mHeight + mMenuBarHeight; }

signals:
    void isOnChanged();
    void phaseChanged();
    void slideWidthChanged();
    void heightChanged();
    void menuBarHeightChanged();

private:
    bool mIsOn = false;
    Phase mPhase = Phase::Full;
    std::optional<double> mSlideWidth;
    double mHeight = 0;
    double mMenuBarHeight = 0;
};

} // namespace vorrata
