#pragma once

#include <QString>

namespace vorrata::ShaderCache {

/**
 * Where the effects' module keeps the shaders it builds for the views' glows, shadows and masks:
 * "_qt_QGfxShaderBuilder_<Qt version>" in the program's cache folder. The module takes any file
 * there as built and never writes it again, so one cut short (a full disk, a kill mid-write)
 * would break that effect for good.
 */
[[nodiscard]] QString builderFolder();

/**
 * Removes each shader file of `folder` that does not hold a whole shader (empty, cut short, not
 * a shader), so the module builds it afresh when an effect next asks for it; other files stay.
 * Returns how many went (each logged). Main thread, before any effect is made.
 */
int dropUnreadable(const QString& folder);

} // namespace vorrata::ShaderCache
