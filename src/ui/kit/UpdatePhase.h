#pragma once

#include <string>
#include <variant>

namespace vorrata {

/**
 * Where a software update stands, as the updater publishes it. Two phases are equal when
 * their case and every value of it are (texts exactly, the progress by exact value). Plain
 * values; any thread.
 */
namespace UpdatePhases {

/** An update was found; `version` is the offered version's display text. */
struct Available {
    std::string version;
    friend bool operator==(const Available&, const Available&) = default;
};
/** The change log of `version` is being fetched. */
struct LoadingChangeLog {
    std::string version;
    friend bool operator==(const LoadingChangeLog&, const LoadingChangeLog&) = default;
};
/** The change log is shown and the user decides. */
struct Reviewing {
    std::string version;
    std::string changeLog;
    friend bool operator==(const Reviewing&, const Reviewing&) = default;
};
/** Downloading: received over expected bytes, capped at 1, 0 until the length is known. */
struct Downloading {
    double progress = 0;
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
/** The check, download or installation failed with `message`. */
struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
};
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
};
struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Installing {
    friend bool operator==(const Installing&, const Installing&) = default;
};
struct Relaunching {
    friend bool operator==(const Relaunching&, const Relaunching&) = default;
};

} // namespace UpdatePhases

using UpdatePhase =
    std::variant<UpdatePhases::Available, UpdatePhases::LoadingChangeLog, UpdatePhases::Reviewing,
                 UpdatePhases::Downloading, UpdatePhases::Failed, UpdatePhases::Idle,
                 UpdatePhases::Checking, UpdatePhases::UpToDate, UpdatePhases::Installing,
                 UpdatePhases::Relaunching>;

} // namespace vorrata
