#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

#include <functional>

namespace vorrata::test {

/**
 * Holds the Secret Service's name on the session bus and never answers a call, as a keyring
 * does while it waits on its unlock prompt, or made to refuse, answers every call with a
 * refusal, as a keyring whose owner said no. Once it leaves the bus, every call still waiting
 * fails (the bus answers for it) and later ones find no keyring. Thread of its making.
 */
class SilentSecretService final : public QDBusVirtualObject {
public:
    enum class Answer { Never, Refusal };

    /** `onCall` hears the member of each call taken (and never answered). */
    explicit SilentSecretService(std::function<void(const QString& member)> onCall = {},
                                 Answer answer = Answer::Never);
    ~SilentSecretService() override;
    SilentSecretService(const SilentSecretService&) = delete;
    SilentSecretService& operator=(const SilentSecretService&) = delete;

    [[nodiscard]] bool onBus() const { return mOnBus; }
    [[nodiscard]] int calls() const { return mCalls; }
    void leave();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection mBus;
    std::function<void(const QString&)> mOnCall;
    Answer mAnswer;
    bool mOnBus = false;
    int mCalls = 0;
};

} // namespace vorrata::test
