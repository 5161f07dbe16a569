#include "ui/shell/SceneTeardown.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace vorrata {
namespace {

// The window's bars declared the way the main window declares its menu bar, and content that
// owns a bar of its own making (a bar may be owned by an item the teardown deletes).
constexpr const char* kWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
ApplicationWindow {
    width: 320; height: 200
    menuBar: MenuBar { Menu { title: "File" } }
    header: ToolBar { objectName: "header" }
    footer: holder.bar
    background: Rectangle { color: "black" }
    Item {
        id: holder
        property ToolBar bar: ToolBar { objectName: "footer" }
    }
}
)";

TEST(SceneTeardown, TheWindowLetsGoOfItsBarsAndTheyGoWithTheViews) {
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->loadData(kWindow);
    ASSERT_EQ(engine->rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    ASSERT_NE(window, nullptr);

    const char* bars[] = {"menuBar", "header", "footer", "background"};
    std::vector<QPointer<QQuickItem>> items;
    for (const char* bar : bars) {
        items.emplace_back(window->property(bar).value<QQuickItem*>());
        ASSERT_FALSE(items.back().isNull()) << bar;
    }

    releaseScene(*window);

    for (std::size_t i = 0; i < items.size(); ++i) {
        // A window that still pointed at a deleted bar would touch it when it goes.
        EXPECT_EQ(window->property(bars[i]).value<QQuickItem*>(), nullptr) << bars[i];
        EXPECT_TRUE(items[i].isNull()) << bars[i] << " outlived the views";
    }
    QPointer<QQuickWindow> watched = window;
    engine.reset();
    EXPECT_TRUE(watched.isNull());
}

} // namespace
} // namespace vorrata
