#pragma once

#include "base/Log.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

/*
 * How the editing sheets await the library: the work always runs to its end, and its result
 * reaches the sheet's model only while that model still exists.
 */
namespace vorrata::EditingTasks {

/** Awaits `task`; then `apply(model, value)` while `model` lives. A throw counts as `failed`. */
template <class Model, class T, class Apply>
QCoro::Task<> deliver(QPointer<Model> model, QCoro::Task<T> task, T failed, Apply apply) {
    T value = std::move(failed);
    try {
        value = co_await std::move(task);
    } catch (const std::exception& error) {
        log("EditingTasks", std::string("library call failed: ") + error.what());
    }
    if (model) {
        apply(*model, std::move(value));
    }
}

/**
 * Awaits a sheet's save, whose result is the failure's description (none: stored); then
 * `model.saveEnded(failure)` while `model` lives. A throw counts as a save the library did
 * not answer.
 */
template <class Model>
QCoro::Task<> deliverSave(QPointer<Model> model, QCoro::Task<std::optional<std::string>> save) {
    return deliver(
        std::move(model), std::move(save), std::optional<std::string>("the library did not answer"),
        [](Model& self, std::optional<std::string> failure) { self.saveEnded(failure); });
}

/** Awaits `task`; then `then(model)` while `model` lives, whether the task threw or not. */
template <class Model, class Then>
QCoro::Task<> finish(QPointer<Model> model, QCoro::Task<> task, Then then) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        log("EditingTasks", std::string("library call failed: ") + error.what());
    }
    if (model) {
        then(*model);
    }
}

} // namespace vorrata::EditingTasks
