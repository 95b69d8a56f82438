// The command line and the start-up settings of "config.ini".
#pragma once

// The settings file and section of the client's start-up keys.
constexpr const char* kClientSettingsFile = "config.ini";
constexpr const char* kClientSettingsSection = "Quorvath";

// Fills gClientStartup from the arguments, then from "config.ini". The "-p"
// value is taken out of argv (see TakePasswordOption).
void ParseCommandLine(int argc, char** argv);
