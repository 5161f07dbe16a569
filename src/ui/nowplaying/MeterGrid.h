#pragma once

#include "playback/Player.h"

#include "ui/nowplaying/NowPlayingRules.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QSGSimpleRectNode;
class QSGSimpleTextureNode;
class QSGTexture;

namespace vorrata {

class Player;

/**
 * The 16 × 6 spectrum meter: faint ghost cells under cells lit from the bottom in the accent,
 * each with a glow. A lit cell's glow and fill are both cut from one atlas holding the
 * pre-blurred glow and the fill colour of each row, opacities included, so all lit cells draw
 * as one batch. All nodes are made once; a level update touches only the columns whose lit
 * count changed (an unlit cell's quads have no area), and nothing animates.
 *
 * The player pushes levels into the newest grid only: making a grid takes the player's hook
 * over, and a grid clears the hook when destroyed only while it is still the newest, so an
 * older grid going away never silences a newer one. The hook holds the grid weakly.
 *
 * Main thread only (the scene graph's node update runs while the main thread is blocked).
 */
class MeterGrid : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Player* player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged FINAL)
    Q_PROPERTY(bool glow READ glow WRITE setGlow NOTIFY glowChanged FINAL)

public:
    static constexpr int kColumns = NowPlayingRules::kMeterColumns;
    static constexpr int kRows = NowPlayingRules::kMeterRows;
    static constexpr double kGap = 3;

    explicit MeterGrid(QQuickItem* parent = nullptr);
    ~MeterGrid() override;

    [[nodiscard]] Player* player() const;
    void setPlayer(Player* player);
    [[nodiscard]] QColor accent() const { return mAccent; }
    void setAccent(const QColor& accent);
    [[nodiscard]] bool glow() const noexcept { return mGlow; }
    void setGlow(bool glow);

    /**
     * Draws `levels` (one per band, nominally 0 ... 1; missing bands count as 0). Returns how
     * many columns changed; none asks for no frame. No allocation.
     */
    int setLevels(const float* levels, size_t count) noexcept;
    int setLevels(const std::vector<float>& levels) noexcept {
        return setLevels(levels.data(), levels.size());
    }
    /** Lit segments per column as last set. */
    [[nodiscard]] const std::array<int, kColumns>& lit() const noexcept { return mLit; }
    Q_INVOKABLE QList<int> litCounts() const;
    /** `setLevels` for the views: numbers, one per band. */
    Q_INVOKABLE void showLevels(const QVariantList& levels);
    /** Columns set since the last node update, one bit per column. */
    [[nodiscard]] uint32_t dirtyColumns() const noexcept { return mDirty; }

    /** A cell's rectangle in an item of `size` (row 0 at the bottom); none when too small. */
    [[nodiscard]] static std::optional<QRectF> cellRect(QSizeF size, int column, int row) noexcept;
    /** The cell fill's opacity: 0.4 at the bottom row up to 0.9 at the top. */
    [[nodiscard]] static double cellAlpha(int row) noexcept;
    /** The glow's opacity: half the fill's while glowing, else 0. */
    [[nodiscard]] static double glowOpacity(int row, bool glow) noexcept;

    /** The grid the player's levels go to; none when no grid is alive. */
    [[nodiscard]] static MeterGrid* newest();

signals:
    void playerChanged();
    void accentChanged();
    void glowChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;
    void releaseResources() override;

private:
    struct Cell {
        QSGSimpleRectNode* ghost = nullptr;
        QSGSimpleTextureNode* glow = nullptr;
        QSGSimpleTextureNode* fill = nullptr;
        QRectF glowRect;
        QRectF fillRect;
    };

    void buildNodes(QSGNode* root);
    void placeNodes();
    void colourNodes();

    QPointer<Player> mPlayer;
    QColor mAccent = QColor(255, 0, 255);
    bool mGlow = true;
    std::array<int, kColumns> mLit{};
    uint32_t mDirty = 0;
    bool mGeometryDirty = true;
    bool mColourDirty = true;
    std::array<Cell, kColumns * kRows> mCells{};
    QSGTexture* mSprite = nullptr;
};

} // namespace vorrata
