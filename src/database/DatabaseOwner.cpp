#include "database/DatabaseOwner.h"

#include <map>
#include <utility>

namespace vorrata {
namespace {

// The owners of() made, by file; an entry outlives its owner only until the next look.
struct Owners {
    std::mutex mutex;
    std::map<std::filesystem::path, std::weak_ptr<DatabaseOwner>> byFile;
};

Owners& owners() {
    static Owners made;
    return made;
}

} // namespace

DatabaseOwner::DatabaseOwner(std::filesystem::path file, int readers)
    : mFile(std::move(file)), mReaders(readers) {}

DatabaseOwner::~DatabaseOwner() = default;

std::shared_ptr<DatabaseOwner> DatabaseOwner::of(const std::filesystem::path& file) {
    // Two spellings of one file meet one owner.
    const std::filesystem::path key = std::filesystem::absolute(file).lexically_normal();
    Owners& made = owners();
    std::lock_guard lock(made.mutex);
    std::erase_if(made.byFile, [](const auto& entry) { return entry.second.expired(); });
    auto& entry = made.byFile[key];
    auto owner = entry.lock();
    if (!owner) {
        owner = std::make_shared<DatabaseOwner>(file);
        entry = owner;
    }
    return owner;
}

LibraryDatabase& DatabaseOwner::database() {
    if (LibraryDatabase* open = mOpen.load(std::memory_order_acquire)) {
        return *open;
    }
    std::lock_guard lock(mOpening);
    if (!mDatabase) {
        // The constructor is this class's alone, out of make_unique's reach.
        mDatabase.reset(new LibraryDatabase(mFile.string(), mReaders));
        mOpen.store(mDatabase.get(), std::memory_order_release);
    }
    return *mDatabase;
}

} // namespace vorrata
