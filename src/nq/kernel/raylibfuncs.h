// The resource-file service lent to driver plug-ins (third member of
// NQSysFuncs), so a plug-in reads game files the same way as the engine.
// The slot order is part of the plug-in interface: every operation after the
// destructor calls the layer function of its name with the same arguments.
#pragma once

#include <cstddef>

struct RaylibFile;

class NQraylibFuncsIF {
public:
    virtual ~NQraylibFuncsIF() = default;
    virtual int rlExists(const char* name) = 0;
    virtual RaylibFile* rlfopen(const char* name, const char* mode, const char* password) = 0;
    virtual RaylibFile* rlOpenMemory(void* data, size_t size) = 0;
    virtual size_t rlread(void* buf, size_t len, RaylibFile* f) = 0;
    virtual size_t rlfread(void* buf, size_t size, size_t count, RaylibFile* f) = 0;
    virtual int rlfgetc(RaylibFile* f) = 0;
    virtual int rlfseek(RaylibFile* f, long offset, int whence) = 0;
    virtual int rlfclose(RaylibFile* f) = 0;
    virtual int rlfeof(RaylibFile* f) = 0;
    virtual long rlftell(RaylibFile* f) = 0;
    virtual int rlfungetc(int ch, RaylibFile* f) = 0;
    virtual char* rlfgets(char* buf, int n, RaylibFile* f) = 0;
    virtual unsigned rlReadRaw16(RaylibFile* f) = 0;
    virtual int rlReadInt8(RaylibFile* f) = 0;
    virtual int rlReadInt16(RaylibFile* f) = 0;
    virtual int rlReadInt32(RaylibFile* f) = 0;
    virtual unsigned rlReadUInt8(RaylibFile* f) = 0;
    virtual unsigned rlReadUInt16(RaylibFile* f) = 0;
    virtual unsigned rlReadUInt32(RaylibFile* f) = 0;
    virtual float rlReadFloat(RaylibFile* f) = 0;
};

// The one implementation: no data, forwards every call.
class NQraylibFuncs : public NQraylibFuncsIF {
public:
    int rlExists(const char* name) override;
    RaylibFile* rlfopen(const char* name, const char* mode, const char* password) override;
    RaylibFile* rlOpenMemory(void* data, size_t size) override;
    size_t rlread(void* buf, size_t len, RaylibFile* f) override;
    size_t rlfread(void* buf, size_t size, size_t count, RaylibFile* f) override;
    int rlfgetc(RaylibFile* f) override;
    int rlfseek(RaylibFile* f, long offset, int whence) override;
    int rlfclose(RaylibFile* f) override;
    int rlfeof(RaylibFile* f) override;
    long rlftell(RaylibFile* f) override;
    int rlfungetc(int ch, RaylibFile* f) override;
    char* rlfgets(char* buf, int n, RaylibFile* f) override;
    unsigned rlReadRaw16(RaylibFile* f) override;
    int rlReadInt8(RaylibFile* f) override;
    int rlReadInt16(RaylibFile* f) override;
    int rlReadInt32(RaylibFile* f) override;
    unsigned rlReadUInt8(RaylibFile* f) override;
    unsigned rlReadUInt16(RaylibFile* f) override;
    unsigned rlReadUInt32(RaylibFile* f) override;
    float rlReadFloat(RaylibFile* f) override;
};

// The process-wide instance, made before main and never destroyed.
NQraylibFuncsIF* GetNQraylibFuncs();
