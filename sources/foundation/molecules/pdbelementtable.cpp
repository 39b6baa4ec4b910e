/*
 * Maps a two-character symbol to its colour and radius. The constructor fills the slots from the
 * same symbol list that IsElement scans, so both agree on what an element is. Find upper-cases the
 * pair, computes one slot without probing, and compares the symbol stored there, so a pair that
 * merely shares a slot gets the default entry.
 */
#include "foundation/molecules/pdbelementtable.h"

#include <cctype>
#include <cstring>

namespace {

// Every element symbol, upper case, one-letter ones followed by a blank.
constexpr const char* kPDBElementSymbols[] = {
    "H ", "D ", "HE", "LI", "BE", "B ", "C ", "N ", "O ", "F ", "NE", "NA", "MG", "AL", "SI", "P ", "S ", "CL",
    "AR", "K ", "CA", "SC", "TI", "V ", "CR", "MN", "FE", "CO", "NI", "CU", "ZN", "GA", "GE", "AS", "SE", "BR",
    "KR", "RB", "SR", "Y ", "ZR", "NB", "MO", "TC", "RU", "RH", "PD", "AG", "CD", "IN", "SN", "SB", "TE", "I ",
    "XE", "CS", "BA", "LA", "CE", "PR", "ND", "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU",
    "HF", "TA", "W ", "RE", "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC",
    "TH", "PA", "U ", "NP", "PU", "AM", "CM", "BK", "CF", "ES", "FM", "MD", "NO", "LR", "RF", "DB", "SG", "BH",
    "HS", "MT", "DS", "RG", "CN", "NH", "FL", "MC", "LV", "TS", "OG"};

// The cast is needed because toupper is undefined for negative values, which a plain char above
// 127 can give.
char ElementUpper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

bool PDBElementTable::IsElement(char first, char second) {
  const char symbol[2] = {ElementUpper(first), ElementUpper(second)};
  for (const char* known : kPDBElementSymbols)
    if (std::memcmp(known, symbol, 2) == 0) return true;
  return false;
}

PDBElementTable::PDBElementTable() {
  // This must run first: Add overwrites a slot, and the calls below replace some of these entries
  // with their own values.
  for (const char* symbol : kPDBElementSymbols) Add(symbol, 0, 204, 0, 0.9f);
  Add("C ", 35, 35, 35, 0.85f);
  Add("CA", 61, 255, 0, 0.9f);
  Add("CO", 240, 144, 160, 0.9f);
  Add("CU", 200, 128, 51, 0.9f);
  Add("FE", 224, 102, 51, 0.9f);
  Add("H ", 255, 255, 255, 0.6f);
  Add("K ", 143, 64, 212, 0.9f);
  Add("MG", 138, 255, 0, 0.9f);
  Add("MN", 156, 122, 199, 0.9f);
  Add("N ", 135, 200, 255, 0.775f);
  Add("NA", 171, 92, 242, 0.9f);
  Add("O ", 255, 13, 13, 0.76f);
  Add("P ", 254, 128, 0, 0.9f);
  Add("S ", 255, 255, 48, 0.9f);
  Add("V ", 166, 166, 171, 0.9f);
  Add("ZN", 125, 128, 176, 0.9f);
}

const PDBElement& PDBElementTable::Default() {
  static const PDBElement kDefault{{' ', ' '}, 0, 204, 0, 0.9f};
  return kDefault;
}

int PDBElementTable::Slot(char first, char second) {
  const auto a = static_cast<unsigned char>(first);
  const auto b = static_cast<unsigned char>(second);
  if (a >= 128 || b >= 128) return -1;
  // The 26 capitals leave distinct remainders by 27, but a blank shares remainder 5 with 'V', so
  // "C " and "CV" both land on 5 * 27 + 13 = 148. No two listed symbols collide.
  return (b % 27) * 27 + (a % 27);
}

const PDBElement& PDBElementTable::Find(char first, char second) const {
  first = ElementUpper(first);
  second = ElementUpper(second);
  const int slot = Slot(first, second);
  if (slot < 0 || !m_filled[static_cast<size_t>(slot)]) return Default();
  const PDBElement& entry = m_entries[static_cast<size_t>(slot)];
  return entry.symbol[0] == first && entry.symbol[1] == second ? entry : Default();
}

void PDBElementTable::Add(const char* symbol, uint32_t red, uint32_t green, uint32_t blue,
                          float radius) {
  // The symbol must be ASCII, since Slot's -1 would become a huge index here.
  const auto slot = static_cast<size_t>(Slot(symbol[0], symbol[1]));
  m_entries[slot] = PDBElement{{symbol[0], symbol[1]}, red, green, blue, radius};
  m_filled[slot] = true;
}
