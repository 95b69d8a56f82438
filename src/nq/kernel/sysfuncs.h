// The record of the engine's service interfaces lent to driver plug-ins. The
// member order is part of the plug-in interface.
#pragma once

class NQIniFuncsIF;
class NQLogFuncsIF;
class NQraylibFuncsIF;

struct NQSysFuncs {
    NQIniFuncsIF* ini;
    NQLogFuncsIF* log;
    NQraylibFuncsIF* raylib;
};

// The engine's one record, filled anew from the process-wide service objects
// on every call; hand its address to a plug-in's set-services entry. The
// engine keeps ownership; plug-ins may keep the pointer.
NQSysFuncs* FillSysFuncs();

// Reads the default resource-library password from the settings file
// (section "Security", key "archivepassword"; the built-in value is the
// default) and makes it the one the library layer uses.
void ApplyArchivePasswordSetting(const char* iniFile = "config.ini");
