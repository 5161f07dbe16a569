#include "ui/nowplaying/MeterGrid.h"

#include "playback/Player.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

namespace vorrata {

namespace {

QPointer<MeterGrid>& newestGrid() {
    static QPointer<MeterGrid> grid;
    return grid;
}

// The glow spreads this far around a cell, as a shadow of radius 3 would.
constexpr double kGlowRadius = 3;
constexpr int kSpriteSize = 32;
constexpr int kSpriteMargin = 8;

// One rectangle blurred once, in the accent: every cell's glow quad samples it, so the frame
// costs no blur.
QImage glowSprite(const QColor& colour) {
    QImage image(kSpriteSize, kSpriteSize, QImage::Format_ARGB32_Premultiplied);
    const double inner = kSpriteSize / 2.0 - kSpriteMargin;
    for (int y = 0; y < kSpriteSize; ++y) {
        for (int x = 0; x < kSpriteSize; ++x) {
            const double dx = std::max(0.0, std::abs(x + 0.5 - kSpriteSize / 2.0) - inner);
            const double dy = std::max(0.0, std::abs(y + 0.5 - kSpriteSize / 2.0) - inner);
            const double d = std::hypot(dx, dy) / kSpriteMargin;
            const double a = std::clamp(1.0 - d, 0.0, 1.0);
            const double alpha = a * a * (3 - 2 * a);
            image.setPixelColor(
                x, y, QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF(), alpha));
        }
    }
    return image;
}

// The atlas every lit cell is drawn from, a band per row: the glow sprite at the row's glow
// opacity, and beside it a patch of the row's fill colour. With the opacities in the pixels
// and one texture for all, the lit cells draw as one batch instead of two per cell.
constexpr int kTileGap = 2;
constexpr int kPatchSize = 8;
constexpr int kBand = kSpriteSize + kTileGap;

QRectF glowTile(int row) {
    return QRectF(0, row * kBand, kSpriteSize, kSpriteSize);
}

// The patch's middle only, so filtering never reaches its neighbours.
QRectF fillTile(int row) {
    return QRectF(kSpriteSize + kTileGap + kPatchSize / 2 - 1, row * kBand + kPatchSize / 2 - 1, 2,
                  2);
}

QImage cellAtlas(const QColor& accent) {
    QImage atlas(kSpriteSize + kTileGap + kPatchSize, MeterGrid::kRows * kBand,
                 QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::transparent);
    const QImage sprite = glowSprite(accent);
    QPainter painter(&atlas);
    for (int row = 0; row < MeterGrid::kRows; ++row) {
        painter.setOpacity(MeterGrid::glowOpacity(row, true));
        painter.drawImage(glowTile(row).topLeft(), sprite);
        QColor fill = accent;
        fill.setAlphaF(static_cast<float>(MeterGrid::cellAlpha(row)));
        painter.setOpacity(1);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(kSpriteSize + kTileGap, row * kBand, kPatchSize, kPatchSize), fill);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    return atlas;
}

} // namespace

MeterGrid::MeterGrid(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

MeterGrid::~MeterGrid() {
    if (newestGrid().data() == this) {
        if (mPlayer) {
            mPlayer->setOnMeterLevels({});
        }
        newestGrid().clear();
    }
}

MeterGrid* MeterGrid::newest() {
    return newestGrid().data();
}

Player* MeterGrid::player() const {
    return mPlayer.data();
}

void MeterGrid::setPlayer(Player* typed) {
    if (typed == mPlayer) {
        return;
    }
    if (mPlayer && newestGrid().data() == this) {
        mPlayer->setOnMeterLevels({});
    }
    mPlayer = typed;
    if (mPlayer) {
        setLevels(mPlayer->meterLevels());
        newestGrid() = this;
        mPlayer->setOnMeterLevels([grid = QPointer<MeterGrid>(this)](const std::vector<float>& l) {
            if (grid) {
                grid->setLevels(l);
            }
        });
    }
    emit playerChanged();
}

void MeterGrid::setAccent(const QColor& accent) {
    if (accent == mAccent) {
        return;
    }
    mAccent = accent;
    mColourDirty = true;
    update();
    emit accentChanged();
}

void MeterGrid::setGlow(bool glow) {
    if (glow == mGlow) {
        return;
    }
    mGlow = glow;
    mColourDirty = true;
    update();
    emit glowChanged();
}

int MeterGrid::setLevels(const float* levels, size_t count) noexcept {
    int changed = 0;
    for (int column = 0; column < kColumns; ++column) {
        const float level = static_cast<size_t>(column) < count ? levels[column] : 0.0f;
        const int n = NowPlayingRules::litSegments(level);
        if (n != mLit[static_cast<size_t>(column)]) {
            mLit[static_cast<size_t>(column)] = n;
            mDirty |= 1u << column;
            ++changed;
        }
    }
    if (changed > 0) {
        update();
    }
    return changed;
}

QList<int> MeterGrid::litCounts() const {
    return QList<int>(mLit.begin(), mLit.end());
}

void MeterGrid::showLevels(const QVariantList& levels) {
    std::array<float, kColumns> values{};
    const size_t count = std::min<size_t>(static_cast<size_t>(levels.size()), kColumns);
    for (size_t i = 0; i < count; ++i) {
        values[i] = levels[static_cast<qsizetype>(i)].toFloat();
    }
    setLevels(values.data(), count);
}

std::optional<QRectF> MeterGrid::cellRect(QSizeF size, int column, int row) noexcept {
    const double width = (size.width() - 15 * kGap) * 0.0625;
    const double height = (size.height() - 5 * kGap) / kRows;
    if (!(width > 0) || !(height > 0)) {
        return std::nullopt;
    }
    // Item y runs down: row 0 sits on the bottom edge, the top row's top on the top edge.
    const double y = size.height() - (row + 1) * height - row * kGap;
    return QRectF(column * (width + kGap), y, width, height);
}

double MeterGrid::cellAlpha(int row) noexcept {
    return row / 6.0 * 0.6 + 0.4;
}

double MeterGrid::glowOpacity(int row, bool glow) noexcept {
    return glow ? cellAlpha(row) * 0.5 : 0;
}

void MeterGrid::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        mGeometryDirty = true;
        update();
    }
}

void MeterGrid::releaseResources() {
    // The sprite is owned by a node of the old tree and goes with it.
    mSprite = nullptr;
    mColourDirty = true;
}

void MeterGrid::buildNodes(QSGNode* root) {
    for (Cell& cell : mCells) {
        cell.ghost = new QSGSimpleRectNode(QRectF(), QColor(255, 255, 255, 10));
        root->appendChildNode(cell.ghost);
    }
    // Each lit cell's glow, then its fill, as before; an unlit cell's quads have no area.
    for (Cell& cell : mCells) {
        cell.glow = new QSGSimpleTextureNode;
        cell.fill = new QSGSimpleTextureNode;
        for (QSGSimpleTextureNode* node : {cell.glow, cell.fill}) {
            node->setFiltering(QSGTexture::Linear);
            root->appendChildNode(node);
        }
    }
}

void MeterGrid::placeNodes() {
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            const auto rect = cellRect(size(), column, row);
            if (!rect) {
                return;
            }
            Cell& cell = mCells[static_cast<size_t>(column * kRows + row)];
            cell.ghost->setRect(*rect);
            cell.fillRect = *rect;
            const double spread = kGlowRadius * kSpriteSize / (2.0 * kSpriteMargin);
            cell.glowRect = rect->adjusted(-spread, -spread, spread, spread);
        }
    }
}

void MeterGrid::colourNodes() {
    // The old atlas stays alive until no node points at it: freed as the first node took the
    // new one, every later node's change would compare against a texture already gone.
    QSGTexture* const old = mSprite;
    mCells.front().glow->setOwnsTexture(false);
    // Without a window (a benchmark driving the nodes) there is nothing to upload to.
    mSprite = window() ? window()->createTextureFromImage(cellAtlas(mAccent)) : nullptr;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            Cell& cell = mCells[static_cast<size_t>(column * kRows + row)];
            if (mSprite) {
                cell.glow->setTexture(mSprite);
                cell.fill->setTexture(mSprite);
            }
            cell.glow->setSourceRect(glowTile(row));
            cell.fill->setSourceRect(fillTile(row));
        }
    }
    // One node owns the shared atlas and frees it with the tree.
    if (mSprite) {
        mCells.front().glow->setOwnsTexture(true);
        delete old;
    } else if (old) {
        mSprite = old;
        mCells.front().glow->setOwnsTexture(true);
    }
}

QSGNode* MeterGrid::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    QSGNode* root = old;
    if (root == nullptr) {
        root = new QSGNode;
        // A new tree: any sprite went with the old one.
        mSprite = nullptr;
        buildNodes(root);
        mGeometryDirty = mColourDirty = true;
        mDirty = (1u << kColumns) - 1;
    }
    if (mGeometryDirty && cellRect(size(), 0, 0)) {
        placeNodes();
        mGeometryDirty = false;
        mDirty = (1u << kColumns) - 1;
    }
    if (mColourDirty || (mSprite == nullptr && window())) {
        colourNodes();
        mColourDirty = false;
        mDirty = (1u << kColumns) - 1; // the glow may have been switched
    }
    for (int column = 0; column < kColumns; ++column) {
        if ((mDirty & (1u << column)) == 0) {
            continue;
        }
        const int n = mLit[static_cast<size_t>(column)];
        for (int row = 0; row < kRows; ++row) {
            Cell& cell = mCells[static_cast<size_t>(column * kRows + row)];
            cell.glow->setRect(row < n && mGlow ? cell.glowRect : QRectF());
            cell.fill->setRect(row < n ? cell.fillRect : QRectF());
        }
    }
    mDirty = 0;
    return root;
}

} // namespace vorrata
