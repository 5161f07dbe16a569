#pragma once

#include "net/HttpTransport.h"

#include <QCoreApplication>
#include <QObject>
#include <qcoro/qcorosignal.h>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vorrata::test {

/** One request held until the test answers it. */
class HeldRequest final : public QObject {
    Q_OBJECT
public:
    HttpRequest request;
    std::optional<HttpResult> result;
    bool stopped = false;

    void answer(HttpResult value) {
        if (!result) {
            result = std::move(value);
            emit answered();
        }
        settle();
    }

    /** Lets the awaiting coroutines run on, as the event loop would. */
    static void settle() {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

signals:
    void answered();
};

/**
 * A transport that holds every request until the test answers it, in any order, so replies
 * can overtake each other. A stop on a held request answers it as cancelled. Main thread.
 */
class ScriptedTransport final : public HttpTransport {
public:
    /** Requests still held end as cancelled, so no coroutine is left waiting. */
    ~ScriptedTransport() override {
        for (const auto& held : mHeld) {
            held->answer(HttpError::Cancelled);
        }
    }

    QCoro::Task<HttpResult> send(HttpRequest request, std::stop_token stop) override {
        auto held = std::make_shared<HeldRequest>();
        held->request = std::move(request);
        mHeld.push_back(held);
        std::stop_callback onStop(stop, [held] {
            held->stopped = true;
            held->answer(HttpError::Cancelled);
        });
        while (!held->result) {
            co_await qCoro(held.get(), &HeldRequest::answered);
        }
        co_return *held->result;
    }

    [[nodiscard]] size_t count() const noexcept { return mHeld.size(); }
    HeldRequest& at(size_t index) { return *mHeld.at(index); }
    HeldRequest& last() { return *mHeld.back(); }

    static HttpResult json(QByteArray body, int status = 200) {
        HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        return response;
    }

private:
    std::vector<std::shared_ptr<HeldRequest>> mHeld;
};

} // namespace vorrata::test
