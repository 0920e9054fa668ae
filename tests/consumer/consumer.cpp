#include "app/drone_controller.h"
#include "flight/flight_session.h"

#include <cstring>

// The version the window shows reaches whoever includes the controller's header.
static_assert(std::char_traits<char>::length(KELDRO_VERSION) > 0);
