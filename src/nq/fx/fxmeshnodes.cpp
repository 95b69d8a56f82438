// Effects attached to mesh nodes.
//
// Node text (the optional text of a mesh hierarchy node):
//
//   Type = 4; Effect = smoke; Scale = 2; TimeOffset = 0.5;
//
// Tokens are split at blanks, tabs, CR, LF and ";"; each token takes the one
// delimiter after it. A key (Type, Effect, Index, Scale, TimeOffset) is
// followed by a token split at white space only that must begin with "=",
// and then by its value (split as the keys). A key without "=" is dropped;
// any other token skips the text up to and including the next ";". So
// "Type=4;" is one unknown token, and the statement after it is skipped too.
//
//   Type        decimal integer, -1 when not given; 4 attaches an effect
//   Effect      effect name, the node's name when not given
//   Index       read, not used
//   Scale       decimal float, 1 when not given
//   TimeOffset  decimal float; repeated keys add up
#include <cctype>
#include <cstring>

#include "nq/fx/fxevent.h"
#include "nq/fx/fxparams.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"

namespace {

constexpr const char* kKeyDelimiters = " \t\r\n;";
constexpr const char* kSpace = " \t\r\n";
// Entry of the client's log message table: "Error: Unspecified Type in %s: %s\n".
constexpr unsigned kUnspecifiedTypeMessage = 126;

// A cursor over the text that takes tokens as strtok does.
class NodeTokens {
public:
    explicit NodeTokens(const char* text) : m_p(text) {}

    // The next token after any delimiters; false at the end.
    bool Next(const char* delimiters, std::string* out)
    {
        m_p += strspn(m_p, delimiters);
        if (!*m_p)
            return false;
        size_t n = strcspn(m_p, delimiters);
        out->assign(m_p, n);
        m_p += n;
        if (*m_p)
            ++m_p;
        return true;
    }
    void SkipStatement()
    {
        std::string ignored;
        Next(";", &ignored);
    }

private:
    const char* m_p;
};

enum NodeKey { kType, kEffect, kIndex, kScale, kTimeOffset, kNotAKey };

NodeKey KeyOf(const std::string& token)
{
    static const char* const kKeys[] = {"Type", "Effect", "Index", "Scale", "TimeOffset"};
    for (int k = 0; k < kNotAKey; ++k)
        if (token == kKeys[k])
            return NodeKey(k);
    return kNotAKey;
}

void Apply(NodeKey key, const std::string& value, FXNodeEffect* out)
{
    switch (key) {
    case kType:
        out->type = FXLeadingInt(value.c_str());
        break;
    case kEffect:
        out->effect = value;
        out->effectGiven = true;
        break;
    case kScale:
        out->scale = FXLeadingFloat(value.c_str());
        break;
    case kTimeOffset:
        out->timeOffset += FXLeadingFloat(value.c_str());
        break;
    default:
        break;
    }
}

} // namespace

FXNodeEffect FXParseNodeText(const char* text)
{
    FXNodeEffect result;
    if (!text)
        return result;
    NodeTokens tokens(text);
    std::string token, equals, value;
    while (tokens.Next(kKeyDelimiters, &token)) {
        NodeKey key = KeyOf(token);
        if (key == kNotAKey) {
            tokens.SkipStatement();
            continue;
        }
        if (tokens.Next(kSpace, &equals) && equals[0] == '=' && tokens.Next(kKeyDelimiters, &value))
            Apply(key, value, &result);
    }
    return result;
}

namespace {

void AttachNodeEffect(NQMeshObject* object, const NQMeshNode* node)
{
    FXNodeEffect request = FXParseNodeText(node->property);
    const char* name = node->name ? node->name : "";
    if (request.type == 4) {
        FXEvent* event = new FXEvent(request.effectGiven ? request.effect.c_str() : name, request.scale,
                                     request.timeOffset);
        event->m_position = node->position;
        event->m_orientation = node->orientation;
        object->AddChild(event);
    } else if (request.type == -1 && GetGameLog()) {
        LogMessageLevel(GetGameLog(), 1, kUnspecifiedTypeMessage, name, node->property);
    }
}

} // namespace

void AttachMeshEffects(NQMeshObject* object)
{
    if (!object || object->m_levels.empty() || !object->m_levels[0].mesh)
        return;
    for (const NQMeshNode* node : object->m_levels[0].mesh->m_hierarchy) {
        if (!node || !node->property || node->integer != 0)
            continue;
        if (isdigit(static_cast<unsigned char>(node->property[0])))
            continue;
        AttachNodeEffect(object, node);
    }
}
