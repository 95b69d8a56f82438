// The ship item's network state and its item commands.
//
// State, every field in Huffman context 0:
//
//   +------------------------------------------------------------+
//   | damage totals 0..5, each min(total, 0xFFFF)    6 x UInt16    |
//   | reserved, written 0, skipped                   3 x UInt8     |
//   | port entries n (more than 128: state refused)  UInt32        |
//   | itemid per port entry                          n x UInt32    |
//   | groups g (0: groups kept)                      UInt8         |
//   |   per group: members c, then c port indexes    UInt8 ...     |
//   | colour                                         UInt8         |
//   | --- optional: read only while 8 bits remain --------------- |
//   | damage totals 0..5, full                       6 x UInt32    |
//   | overlay index (while 1 bit remains)            UInt8         |
//   +------------------------------------------------------------+
//
// A full total replaces only a 16-bit one that read exactly 0xFFFF, so totals
// of 65535 and more survive. Fewer than 18 groups are the old seven-group
// layout and are renumbered. Entries beyond the item's own port count are read
// and dropped; entries the state does not cover are emptied. Counts above 255
// are written as their low 8 bits, and only that many groups and members are
// written, so a written state always reads back as one.
#include <algorithm>

#include "nq/encode/encbuf.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/common/addon.h"
#include "quorvath2/common/addonitem.h"
#include "quorvath2/common/itemcallouts.h"
#include "quorvath2/common/shipitem.h"

namespace {

constexpr int kCtx = EncodeContext::NONE;
constexpr int kReservedBytes = 3;
constexpr uint32_t k16BitCeiling = 0xFFFF;

int BitsLeft(EncodeBuffer* buffer)
{
    return buffer->GetBitLength() - buffer->GetReadPosition();
}

}  // namespace

void ShipItem::GetState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    for (uint32_t total : m_damage)
        buffer->PutUInt16(std::min(total, k16BitCeiling), kCtx);
    for (int i = 0; i < kReservedBytes; ++i)
        buffer->PutUInt8(0, kCtx);
    buffer->PutUInt32(m_num_aop, kCtx);
    for (uint32_t i = 0; i < m_num_aop; ++i)
        buffer->PutUInt32(m_aop_ids[i], kCtx);
    size_t groups = m_weapongroups.size() & 0xFF;
    buffer->PutUInt8(static_cast<uint32_t>(groups), kCtx);
    for (size_t k = 0; k < groups; ++k) {
        const std::vector<int32_t>& group = m_weapongroups[k];
        size_t members = group.size() & 0xFF;
        buffer->PutUInt8(static_cast<uint32_t>(members), kCtx);
        for (size_t j = 0; j < members; ++j)
            buffer->PutUInt8(static_cast<uint32_t>(group[j]) & 0xFF, kCtx);
    }
    buffer->PutUInt8(m_color & 0xFF, kCtx);
    for (uint32_t total : m_damage)
        buffer->PutUInt32(total, kCtx);
    buffer->PutUInt8(m_overlay & 0xFF, kCtx);
}

void ShipItem::SetState(EncodeBuffer* buffer)
{
    if (!buffer)
        return;
    for (uint32_t& total : m_damage)
        total = buffer->GetUInt16(kCtx);
    for (int i = 0; i < kReservedBytes; ++i)
        buffer->GetUInt8(kCtx);
    uint32_t count = buffer->GetUInt32(kCtx);
    if (count > kMaxStatePorts) {
        LogOrPrintf("ShipItem::SetState(): %u addon port connections requested?!#!\n", count);
        return;
    }
    ReadStatePorts(buffer, count);
    ReadStateGroups(buffer);
    m_color = buffer->GetUInt8(kCtx);
    ReadStateTail(buffer);
    if (m_ship)
        PushDamage();
}

// Carries each changed entry to the live ship. The add-on on the port is
// given back before the new one is taken: when both belong to one item, the
// new instance must not be the one given back.
void ShipItem::ReadStatePorts(EncodeBuffer* buffer, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = buffer->GetUInt32(kCtx);
        if (i >= m_num_aop || id == m_aop_ids[i])
            continue;
        m_aop_ids[i] = id;
        if (!m_aop_array || i >= m_aop_array->ports.size())
            continue;
        InventoryItemRef found = LuaFindInventoryItem(id);
        if (!found) {
            m_aop_array->ports[i].addon = nullptr;
            continue;
        }
        AddonItem* item = AddonItemOf(found.Get());
        if (!item)
            continue;
        ReleasePortAddOn(i);
        m_aop_array->ports[i].addon = nullptr;
        MountOnPort(item, i);
    }
    for (uint32_t i = count; i < m_num_aop; ++i) {
        m_aop_ids[i] = 0;
        if (m_aop_array && i < m_aop_array->ports.size() && m_aop_array->ports[i].addon) {
            ReleasePortAddOn(i);
            m_aop_array->ports[i].addon = nullptr;
        }
    }
}

void ShipItem::ReadStateGroups(EncodeBuffer* buffer)
{
    uint32_t groups = buffer->GetUInt8(kCtx);
    if (groups == 0)
        return;
    m_weapongroups.resize(groups);
    for (std::vector<int32_t>& group : m_weapongroups) {
        group.resize(buffer->GetUInt8(kCtx));
        for (int32_t& port : group)
            port = buffer->GetUInt8(kCtx);
    }
    if (groups < kGroupCount)
        RenumberWeaponGroups(m_weapongroups);
}

void ShipItem::ReadStateTail(EncodeBuffer* buffer)
{
    if (BitsLeft(buffer) < 8)
        return;
    for (uint32_t& total : m_damage) {
        uint32_t full = buffer->GetUInt32(kCtx);
        if (total == k16BitCeiling)
            total = full;
    }
    if (BitsLeft(buffer) >= 1)
        m_overlay = buffer->GetUInt8(kCtx);
}
