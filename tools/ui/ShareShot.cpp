/*
 * Plays a scripted visit to the link cards before a screenshot is taken. takeShareOption gathers
 * the flags into ShareShotOptions, with presses and typed texts in one list, so they replay in
 * command-line order. playShareShot then opens a share through the window's ShareLinkModel, finds
 * the card in the visual tree and sends it mouse and key events as a user would. Between steps it
 * compares the names that stageOf makes from the card's model properties, so a renamed property,
 * object name or stage in the QML changes what a script can reach.
 */
#include "ShareShot.h"
#include "ShotWait.h"

#include "app/Application.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/shell/WindowContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <functional>
#include <vector>

namespace vorrata::shot {

const char* const kShareShotUsage =
    "                    [--share track:ID|album:ID|artist:ID] [--press LABEL]...\n"
    "                    [--type TEXT]... [--until STAGE]\n";

namespace {

/** Whether `item` and every parent up to the window are visible. */
bool shown(const QQuickItem* item) {
    // isVisible() already takes hidden parents into account, but opacity() is the item's own
    // value: a control inside a card faded to 0 still reports 1, so the parents have to be walked.
    // A null item skips the loop and counts as shown, which is why callers test the pointer first.
    for (; item != nullptr; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() <= 0) {
            return false;
        }
    }
    return true;
}

/** Every item under `root` in the visual tree, `root` first: delegates have no QObject parent. */
void collect(QQuickItem* root, std::vector<QQuickItem*>& items) {
    // Depth first: an item's whole subtree comes before its next sibling. named() and
    // controlLabelled() return the first match in this order.
    items.push_back(root);
    for (QQuickItem* child : root->childItems()) {
        collect(child, items);
    }
}

std::vector<QQuickItem*> itemsUnder(QQuickItem* root) {
    std::vector<QQuickItem*> items;
    collect(root, items);
    return items;
}

// Takes the first match whether or not it is visible; callers add shown() where that matters. Null
// when the name does not occur.
QQuickItem* named(QQuickItem* root, const QString& name) {
    for (QQuickItem* item : itemsUnder(root)) {
        if (item->objectName() == name) {
            return item;
        }
    }
    return nullptr;
}

/** The card on top: the add-link card sits over the share card. */
QQuickItem* topCard(QQuickWindow& window) {
    // Finding a card is not enough, as it can be in the tree while hidden or faded out. When
    // neither card shows the result is null, which playShareShot keeps polling on.
    for (const char* name : {"AddLinkCard", "ShareLinkCard"}) {
        auto* card = named(window.contentItem(), QString::fromLatin1(name));
        if (card != nullptr && shown(card)) {
            return card;
        }
    }
    return nullptr;
}

// Reduces the card's model to one of the stage names that --until accepts. A closed card, a
// missing model or an unknown stage number gives an empty string.
QString stageOf(const QPointer<QQuickItem>& card) {
    if (card.isNull()) {
        return {};
    }
    auto* model = card->property("model").value<QObject*>();
    if (model == nullptr) {
        return {};
    }
    if (card->objectName() == QLatin1String("AddLinkCard")) {
        return model->property("stageName").toString();
    }
    // An open menu, then the copied notice, wins over the flow beneath: with the flow at stage 1
    // and menuOpen true the answer is "menu", not "preview".
    if (model->property("menuOpen").toBool()) {
        return QStringLiteral("menu");
    }
    if (model->property("copied").toBool()) {
        return QStringLiteral("copied");
    }
    // Without a flow the stage is -1, which fails both tests below and ends as an empty name; that
    // also keeps the null flow from being read for searchLoading.
    auto* flow = model->property("flow").value<QObject*>();
    const int stage = flow != nullptr ? flow->property("stage").toInt() : -1;
    static const char* const names[] = {"generating", "preview", "failed", "searching"};
    // Stage 3 stands for two names: "searching" while searchLoading is true, "results" once it is
    // false.
    if (stage == 3 && !flow->property("searchLoading").toBool()) {
        return QStringLiteral("results");
    }
    return stage >= 0 && stage < 4 ? QString::fromLatin1(names[stage]) : QString();
}

/** A shown, enabled control of the card whose text is `label`. */
QQuickItem* controlLabelled(QQuickItem* card, const QString& label) {
    // The text must match exactly, case included. Hidden or disabled controls are passed over, so
    // a caller that polls this also waits for a button to become enabled.
    for (auto* item : itemsUnder(card)) {
        if (item->property("text").toString() == label && shown(item) && item->isEnabled()) {
            return item;
        }
    }
    return nullptr;
}

/** The item's centre once the layouts around it stopped moving it (bounded). */
QPointF settledCentre(QQuickItem* item) {
    const auto centre = [item] {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    };
    QPointF last = centre();
    int still = 0;
    // The centre must read the same three times running: readings of 10, 12, 12, 12, 12 end the
    // wait at the last one, while any move sets the count back to 0. If the limit passes first,
    // the latest position is used anyway.
    waitFor(
        [&] {
            // Animations and layouts advance only while events are processed; without this,
            // successive readings would compare the same unmoved position.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const QPointF now = centre();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 3;
        },
        5000);
    return last;
}

// The events go to the window rather than to the item, so Qt Quick picks the receiver by position,
// and whatever lies on top at that point gets the click. That is why the centre has to be settled
// first.
void click(QQuickWindow& window, QQuickItem* item) {
    const QPointF at = settledCentre(item);
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event: left held on the press, none on the
        // release.
        QMouseEvent event(type, at, at, window.mapToGlobal(at.toPoint()), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QGuiApplication::sendEvent(&window, &event);
    }
}

bool typeInto(QQuickWindow& window, QQuickItem* card, const QString& text) {
    // The field must already be in the card's tree, since it is looked up once; the wait covers
    // only its becoming visible.
    auto* field = named(card, QStringLiteral("searchField"));
    if (field == nullptr || !waitFor([&] { return shown(field); }, 10000)) {
        return false;
    }
    field->forceActiveFocus();
    // Clears what an earlier --type step left, so the new text replaces it instead of being added
    // to it.
    field->setProperty("text", QString());
    // Key code 0 leaves the character to the event's text, so no mapping from characters to keys
    // is needed. Typing "ab" sends four events here, then the two for Return below.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QGuiApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QGuiApplication::sendEvent(&window, &release);
    }
    for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
        QGuiApplication::sendEvent(&window, &key);
    }
    return true;
}

// Expects a value that takeShareOption accepted: a kind other than track or album is taken as an
// artist. The split is at the first colon, so "track:a:b" has the id "a:b". The result is whether
// the model has something pending straight after the call.
bool openShare(const std::string& share, Application& application) {
    const auto colon = share.find(':');
    const QString id = QString::fromStdString(share.substr(colon + 1));
    ShareLinkModel& model = *application.windowContext()->shareLink();
    const std::string kind = share.substr(0, colon);
    if (kind == "track") {
        model.shareTrack(id);
    } else if (kind == "album") {
        model.shareAlbum(id);
    } else {
        model.shareArtist(id);
    }
    return model.hasPending();
}

} // namespace

bool takeShareOption(const std::string& flag, const std::string& value, ShareShotOptions& options,
                     std::string& problem) {
    if (flag == "--share") {
        const auto colon = value.find(':');
        // "album:42" gives the kind "album" and passes. "album:" has its colon as the last
        // character and is refused, and "42" has no colon, so its kind is empty and it is refused
        // too.
        const std::string kind = value.substr(0, colon == std::string::npos ? 0 : colon);
        if (colon == std::string::npos || colon + 1 == value.size() ||
            (kind != "track" && kind != "album" && kind != "artist")) {
            problem = "--share takes track:ID, album:ID or artist:ID";
        }
        // The value is stored even when it was refused, and the function still returns true,
        // because the flag was one of its own. The caller has to look at problem to learn of a bad
        // value.
        options.share = value;
    } else if (flag == "--press") {
        options.steps.push_back({ShareShotOptions::Step::Kind::Press, value});
    } else if (flag == "--type") {
        options.steps.push_back({ShareShotOptions::Step::Kind::Type, value});
    } else if (flag == "--until") {
        options.until = value;
    } else {
        return false;
    }
    return true;
}

bool playShareShot(const ShareShotOptions& options, Application& application,
                   QQuickWindow& window) {
    // Without --share nothing is opened here, and the steps apply to a link card that is already
    // showing or appears within the wait below.
    if (!options.share.empty() && !openShare(options.share, application)) {
        std::fprintf(stderr, "vorrata-shot: the library has no %s\n", options.share.c_str());
        return false;
    }
    // A click that misses the card closes it: the pointer then notices rather than dangles.
    QPointer<QQuickItem> card;
    // The card is looked up once; all later steps and stage checks stay with this one.
    if (!waitFor([&] { return (card = topCard(window)) != nullptr; }, 10000)) {
        std::fprintf(stderr, "vorrata-shot: no link card shows\n");
        return false;
    }
    // Each step waits for the stage before it to settle, so a click meets its button.
    const auto settled = [&] {
        // The empty stage of a closed card counts as settled, so the wait ends at once and the
        // null check after it reports the closing.
        const QString stage = stageOf(card);
        return stage != QLatin1String("loading") && stage != QLatin1String("generating") &&
               stage != QLatin1String("searching");
    };
    for (const auto& step : options.steps) {
        // Running out of time here is not an error in itself: the step goes on, and its own search
        // for the control or field decides.
        waitFor(settled, 15000);
        if (card.isNull()) {
            std::fprintf(stderr, "vorrata-shot: the card closed before \"%s\"\n",
                         step.value.c_str());
            return false;
        }
        const QString value = QString::fromStdString(step.value);
        if (step.kind == ShareShotOptions::Step::Kind::Type) {
            if (!typeInto(window, card, value)) {
                std::fprintf(stderr, "vorrata-shot: the card has no search field\n");
                return false;
            }
        } else {
            QQuickItem* control = nullptr;
            if (!waitFor([&] { return (control = controlLabelled(card, value)) != nullptr; },
                           10000)) {
                std::fprintf(stderr, "vorrata-shot: no control \"%s\" in the %s stage\n",
                             step.value.c_str(), qPrintable(stageOf(card)));
                return false;
            }
            click(window, control);
        }
        // Lets the effects of the click or of Return start, so that the next stage check does not
        // read the stage from before the step.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // A closed card has an empty stage and can never equal a stage asked for, so that case runs
    // out the wait and fails.
    if (!options.until.empty() &&
        !waitFor([&] { return stageOf(card) == QString::fromStdString(options.until); },
                   20000)) {
        std::fprintf(stderr, "vorrata-shot: the card stayed in %s\n", qPrintable(stageOf(card)));
        return false;
    }
    return true;
}

} // namespace vorrata::shot
