#include "database/DatabaseOwner.h"

#include "database/DesktopLibraryReader.h"

#include <system_error>
#include <utility>

namespace vorrata {

DatabaseOwner::DatabaseOwner(std::filesystem::path file, int readers)
    : mFile(std::move(file)), mReaders(readers) {}

DatabaseOwner::~DatabaseOwner() = default;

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

std::unique_ptr<DesktopLibraryReader> DatabaseOwner::reader() {
    std::error_code error;
    if (mOpen.load(std::memory_order_acquire) == nullptr && std::filesystem::exists(mFile, error)) {
        (void)database();
    }
    // The constructor is the owner's alone, out of make_unique's reach.
    return std::unique_ptr<DesktopLibraryReader>(new DesktopLibraryReader(mFile.string()));
}

} // namespace vorrata
