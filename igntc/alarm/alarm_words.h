#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "igntc_data.h"
#include "register_map.h"

// One 16-bit alarm word of the controller. Each byte carries state bits
// (low 0-2, high 8-10) and sensor bits (low 6-7, high 14-15).
struct AlarmWord {
  std::uint8_t block;  // alarm block, 1 to 5
  std::uint8_t index;  // word within its block, from 0
  bool has_low;        // whether the low byte drives points
  const char* low;     // description of the low byte
  const char* high;    // description of the high byte
};

// The alarm blocks in register order: the read blocks from the one stored at
// alarm1 to the last.
struct AlarmBlock {
  std::uint16_t first_register;
  std::uint16_t words;
};

// Where the first word sits in the record; the words follow back to back.
inline constexpr std::size_t kAlarmRecordOffset = offsetof(Igntc_Data_t, alarm1);

// The read block stored at alarm1.
constexpr std::size_t FirstAlarmReadBlock() {
  std::size_t b = 0;
  while (b < kReadBlockCount && kReadBlocks[b].record_offset != kAlarmRecordOffset) {
    ++b;
  }
  return b;
}
inline constexpr std::size_t kAlarmBlockCount = kReadBlockCount - FirstAlarmReadBlock();

constexpr std::array<AlarmBlock, kAlarmBlockCount> AlarmBlocks() {
  std::array<AlarmBlock, kAlarmBlockCount> blocks{};
  for (std::size_t b = 0; b < kAlarmBlockCount; ++b) {
    const ReadBlock& read = kReadBlocks[FirstAlarmReadBlock() + b];
    blocks[b] = {read.start, read.count};
  }
  return blocks;
}
inline constexpr std::array<AlarmBlock, kAlarmBlockCount> kAlarmBlocks = AlarmBlocks();

// Every alarm block is stored whole, and the words run up to the time stamp.
constexpr bool AlarmBlocksFillTheRecord() {
  std::size_t offset = kAlarmRecordOffset;
  for (std::size_t b = FirstAlarmReadBlock(); b < kReadBlockCount; ++b) {
    if (kReadBlocks[b].kept != nullptr || kReadBlocks[b].record_offset != offset) {
      return false;
    }
    offset += 2 * std::size_t{kReadBlocks[b].count};
  }
  return offset == offsetof(Igntc_Data_t, time_stamp);
}
static_assert(FirstAlarmReadBlock() < kReadBlockCount, "no read block is stored at alarm1");
static_assert(AlarmBlocksFillTheRecord(), "alarm blocks and record layout disagree");

// Every alarm word, in evaluation order.
inline constexpr AlarmWord kAlarmWords[] = {
    {1, 0, true, "MCB反馈", "GCB反馈"},
    {1, 1, true, "紧急停", "系统起动/停止"},
    {1, 2, true, "遥控关", "模式锁内置"},
    {1, 3, true, "警告8", "警告7"},
    {1, 4, true, "警告10", "警告9"},
    {1, 5, true, "警告12", "警告11"},
    {2, 0, true, "水温", "机油压"},
    {2, 1, false, "", "燃油位"},
    {3, 0, true, "配置错误", "ECU分析封锁"},
    {3, 1, true, "系统故障", "模块电池缺电"},
    {3, 2, true, "报警/历史信息1", "报警/历史信息2"},
    {3, 3, true, "报警/历史信息3", "电池电压"},
    {3, 4, true, "发电流不平衡", "发电压不平衡"},
    {3, 5, true, "报警/历史信息7", "排电压不平衡"},
    {3, 6, true, "报警/历史信息9", "报警/历史信息8"},
    {3, 7, true, "报警/历史信息11", "报警/历史信息10"},
    {3, 8, true, "报警/历史信息13", "报警/历史信息12"},
    {3, 9, true, "报警/历史信息15", "报警/历史信息14"},
    {3, 10, true, "报警/历史信息17", "报警/历史信息16"},
    {3, 11, true, "RPM", "紧急停"},
    {3, 12, true, "充电机故障", "CAN2空"},
    {3, 13, true, "超速", "停机失败停机"},
    {3, 14, true, "速度传感故障", "低速"},
    {3, 15, true, "维修警告1+2", "外电池耗尽停机"},
    {3, 16, true, "没有润滑", "维修警告3+4"},
    {3, 17, true, "开始封锁", "起动失败"},
    {3, 18, true, "缸温2警告", "缸温1警告"},
    {3, 19, true, "缸温4警告", "缸温3警告"},
    {3, 20, true, "缸温6警告", "缸温5警告"},
    {3, 21, true, "缸温8警告", "缸温7警告"},
    {3, 22, true, "缸温10警告", "缸温9警告"},
    {3, 23, true, "缸温12警告", "缸温11警告"},
    {3, 24, true, "缸温14警告", "缸温13警告"},
    {3, 25, true, "缸温16警告", "缸温15警告"},
    {3, 26, true, "缸温18警告", "缸温17警告"},
    {3, 27, true, "缸温20警告", "缸温19警告"},
    {3, 28, true, "缸温22警告", "缸温21警告"},
    {3, 29, true, "缸温24警告", "缸温23警告"},
    {3, 30, true, "缸温26警告", "缸温25警告"},
    {3, 31, true, "缸温28警告", "缸温27警告"},
    {3, 32, true, "缸温30警告", "缸温29警告"},
    {3, 33, true, "缸温32警告", "缸温31警告"},
    {3, 34, true, "GCB故障停机", "MCB故障警告"},
    {3, 35, true, "逆同步故障警告", "油压B低停机"},
    {3, 36, true, "L1低分闸冷却", "同步失败停机"},
    {3, 37, true, "L3低分闸冷却", "L2低分闸冷却"},
    {3, 38, true, "L2高分闸冷却", "L1高分闸冷却"},
    {3, 39, true, "L1电压高停机", "L3高分闸冷却"},
    {3, 40, true, "L3电压高停机", "L2电压高停机"},
    {3, 41, true, "L23低分闸冷", "L12低分闸冷"},
    {3, 42, true, "L12高分闸冷", "L31低分闸冷"},
    {3, 43, true, "L31高分闸冷", "L23高分闸冷"},
    {3, 44, true, "L23高停机", "L12高停机"},
    {3, 45, true, "发电压1", "L31高停机"},
    {3, 46, true, "发电压3", "发电压2"},
    {3, 47, true, "发电23线压", "发电12线压"},
    {3, 48, true, "发电频率", "发电31线压"},
    {4, 0, true, "频率高分闸冷却", "频率低分闸冷却"},
    {4, 1, true, "市电压L1低", "逆功分闸冷却"},
    {4, 2, true, "市电压L3低", "市电压L2低"},
    {4, 3, true, "市电压L2高", "市电压L1高"},
    {4, 4, true, "市电压L12低", "市电压L3高"},
    {4, 5, true, "市电压L31低", "市电压L23低"},
    {4, 6, true, "市电压L23高", "市电压L12高"},
    {4, 7, true, "市频率低", "市电压L31高"},
    {4, 8, true, "平均市压>V", "市频率高"},
    {4, 9, true, "母排电压2", "母排压1"},
    {4, 10, true, "母排12线压", "母排电压3"},
    {4, 11, true, "母排31线压", "母排23线压"},
    {4, 12, true, "母排测量错误", "母排频率"},
    {4, 13, true, "IDMT分闸冷", "操作冲突"},
    {4, 14, true, "过载分闸冷却", "电流短路分闸冷"},
    {4, 15, true, "功率数设错警告", "中CB坏分闸冷"},
    {4, 16, true, "市电恢复", "警号地址错误"},
    {4, 17, true, "调速限制警告", "试负载失败警告"},
    {4, 18, true, "发电相反", "调压限制警告"},
    {4, 19, true, "发电相序错", "发电相反及序错"},
    {4, 20, true, "市电相反及序错", "市电相位反"},
    {4, 21, true, "警告燃油被盗", "市电序错"},
    {4, 22, true, "清洗中", "禁止输入密码"},
    {4, 23, true, "接地流高BOC", "BOC失去励磁"},
    {4, 24, true, "NoBankCUdetect", "附件不匹配"},
    {5, 0, true, "SUS顺序封锁", "SUS最小功率"},
    {5, 1, true, "Sd Engine fail", "BOC LossEngPwr"},
    {5, 2, true, "Wrn HEST Lamp", "Wrn DPF Lamp"},
    {5, 3, true, "WrnDEFLwLvlLmp", "Wrn MalfnctLmp"},
};
inline constexpr std::size_t kAlarmWordCount = std::size(kAlarmWords);

// Rows run through the blocks in order, every index once.
constexpr bool WordsCoverBlocks() {
  std::size_t row = 0;
  for (std::size_t b = 0; b < kAlarmBlockCount; ++b) {
    for (std::size_t i = 0; i < kAlarmBlocks[b].words; ++i, ++row) {
      if (row >= kAlarmWordCount || kAlarmWords[row].block != b + 1 ||
          kAlarmWords[row].index != i) {
        return false;
      }
    }
  }
  return row == kAlarmWordCount;
}
static_assert(WordsCoverBlocks(), "alarm word table and alarm blocks disagree");
