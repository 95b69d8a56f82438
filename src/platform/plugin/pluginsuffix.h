// The file-name ending of a loadable driver plug-in on this platform.
#pragma once

constexpr const char NQ_PLUGIN_SUFFIX[] = ".so";
