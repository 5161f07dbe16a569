#pragma once

#include <QObject>

#include <functional>

namespace vorrata {

/**
 * The application-wide key watch of an open search overlay: the keys the overlay uses
 * (SearchKeyRouter::usesKey) go to `handler` and no field, view or shortcut sees them; every
 * other key passes on. While `yields` says something lies above the overlay (a card, a sheet,
 * a context menu), every key passes on. Installed on the application while the overlay is
 * shown. GUI thread.
 */
class SearchKeyFilter final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<bool(int key, bool shift, bool ctrl)>;

    SearchKeyFilter(Handler handler, std::function<bool()> yields, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler mHandler;
    std::function<bool()> mYields;
};

} // namespace vorrata
