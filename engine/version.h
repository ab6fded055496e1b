// The program's version, used by the code and by the resource script.
#pragma once

#define EMBLEMIX_VERSION_MAJOR 1
#define EMBLEMIX_VERSION_MINOR 0
#define EMBLEMIX_VERSION_PATCH 0
#define EMBLEMIX_VERSION_BUILD 1
#define EMBLEMIX_VERSION_TEXT "1.0.0.1"
