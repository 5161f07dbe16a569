#pragma once

#include <memory>

namespace vorrata {

/**
 * Tells a coroutine, after each suspension, whether its owner still wants it to go on. Unlike a
 * QPointer it can be ended at the start of the owner's destructor, so a coroutine resumed while
 * the owner's members are being torn down only returns. Main thread only.
 */
class Liveness {
public:
    class Token {
    public:
        explicit operator bool() const noexcept { return !mAlive.expired(); }

    private:
        friend class Liveness;
        explicit Token(std::weak_ptr<const bool> alive) : mAlive(std::move(alive)) {}
        std::weak_ptr<const bool> mAlive;
    };

    [[nodiscard]] Token token() const { return Token(mAlive); }
    void end() noexcept { mAlive.reset(); }

private:
    std::shared_ptr<const bool> mAlive = std::make_shared<const bool>(true);
};

} // namespace vorrata
