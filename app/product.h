#pragma once

#include <QString>

// The program's name, version and maker, as the title, the version box and the welcome lines show them.
namespace product {

inline const QString name = QStringLiteral("KELDRO Drone Controller");
inline const QString version = QStringLiteral("v." KELDRO_VERSION);
inline const QString maker_web_address = QStringLiteral("https://www.keldro.com");

} // namespace product
