// The bundled demo and practice companies and the generated benchmark companies.
#include "samplecompanies.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/recordwriter.h"

#include "core/numbertext.h"

#include <QHash>

#include <cstdint>
#include <vector>

namespace replikat {
namespace {

using store::RecordValues;

// ---------------------------------------------------------------------------------------
// Demo company: Replikat Demo Ltd makes garden furniture and bicycles.

struct Part {
    // The stock code the part is written under and the code that product BOM lines use to name it;
    // the prices table in fillDemo is keyed by it.
    const char* code;
    const char* description;
    // Written as both LAST_PURCHASE_PRICE and AVERAGE_COST_PRICE, with SALES_PRICE at 1.6 times it
    // rounded to 2 decimals (4.85 gives 7.76). It also sets the reorder quantities, and every
    // product's BOM total is built from it.
    double price;
    int category; // 3 timber, 4 hardware and finishes, 5 bicycle parts
    // Written unchanged to SUPPLIER_PART_NUMBER.
    const char* supplierPart;
    // Written to UNIT_WEIGHT.
    double weight;
};

// The parts come first in the demo company, one record per entry in this order, so an entry's
// position is its record index. Moving or inserting an entry changes which parts get the memo
// (index % 7 == 3) and shifts the index of every product after them.
constexpr Part kParts[] = {
    {"OAK-SLAT", "Oak slat 1200 x 70 x 20 mm", 4.85, 3, "TW-OS1200", 1.2},
    {"OAK-LEG", "Oak leg 720 mm", 6.20, 3, "TW-OL720", 1.9},
    {"OAK-RAIL", "Oak rail 1500 mm", 7.40, 3, "TW-OR1500", 2.3},
    {"OAK-ARM", "Oak armrest", 5.10, 3, "TW-OA", 0.9},
    {"OAK-TOP", "Oak table top 1800 x 900 mm", 38.00, 3, "TW-OT1809", 21.0},
    {"PINE-SLAT", "Pine slat 1200 x 95 x 19 mm", 1.95, 3, "NP-PS1295", 0.9},
    {"PINE-POST", "Pine post 2400 x 90 x 90 mm", 8.60, 3, "NP-PP2490", 9.5},
    {"PINE-BEAM", "Pine beam 2400 x 145 x 45 mm", 6.75, 3, "NP-PB2414", 7.1},
    {"LARCH-BOARD", "Larch board 1800 x 150 x 22 mm", 3.25, 3, "NP-LB1815", 2.6},
    {"TEAK-SLAT", "Teak slat 1200 x 70 x 20 mm", 9.80, 3, "TW-TS1200", 1.4},
    {"BOLT-M8X60", "Coach bolt M8 x 60 stainless", 0.42, 4, "FX-CB860", 0.04},
    {"BOLT-M10X120", "Coach bolt M10 x 120 galvanised", 0.78, 4, "FX-CB10120", 0.09},
    {"SCREW-4X40", "Wood screws 4 x 40 stainless, box of 200", 6.90, 4, "FX-WS440", 0.8},
    {"NUT-M8", "Nut M8 stainless", 0.08, 4, "FX-N8", 0.01},
    {"WASHER-M8", "Washer M8 stainless", 0.05, 4, "FX-W8", 0.005},
    {"BRACKET-L", "Angle bracket galvanised", 1.15, 4, "FX-AB", 0.12},
    {"HINGE-BRASS", "Brass hinge 75 mm", 2.35, 4, "FX-BH75", 0.1},
    {"CHAIN-GALV", "Galvanised chain, per metre", 3.60, 4, "FX-GC", 0.6},
    {"HOOK-SWING", "Swing hook heavy duty", 4.25, 4, "PL-SH", 0.3},
    {"SEAT-SWING", "Swing seat rubber", 11.50, 4, "PL-SS", 1.8},
    {"CUSHION-GREEN", "Seat cushion sage green", 9.40, 4, "TX-CG", 0.6},
    {"CUSHION-GREY", "Seat cushion grey", 9.40, 4, "TX-CY", 0.6},
    {"OIL-TEAK", "Teak oil, 1 litre", 8.90, 4, "FN-TO1", 1.0},
    {"STAIN-GREEN", "Wood stain sage green, 1 litre", 10.20, 4, "FN-SG1", 1.1},
    {"WAX-CLEAR", "Clear wax, 500 ml", 6.10, 4, "FN-WC5", 0.5},
    {"LINER-POT", "Planter liner 600 mm", 2.80, 4, "PL-PL600", 0.3},
    {"WHEEL-LOUNGER", "Lounger wheel 150 mm", 3.90, 4, "PL-LW150", 0.4},
    {"FELT-PADS", "Felt pads, pack of 8", 1.10, 4, "FX-FP8", 0.02},
    {"FRAME-CITY", "City frame aluminium 54 cm", 68.00, 5, "CY-FC54", 1.9},
    {"FRAME-MTB", "Mountain bike frame 18 in", 112.00, 5, "CY-FM18", 2.1},
    {"FRAME-KIDS", "Kids frame steel 16 in", 34.50, 5, "CY-FK16", 2.4},
    {"FRAME-TOUR", "Touring frame chromoly 56 cm", 145.00, 5, "CY-FT56", 2.5},
    {"FORK-RIGID", "Rigid fork steel", 22.00, 5, "CY-FR", 0.9},
    {"FORK-SUSP", "Suspension fork 100 mm travel", 74.00, 5, "CY-FS100", 2.0},
    {"FORK-TOUR", "Touring fork chromoly with rack mounts", 48.00, 5, "CY-FTR", 0.8},
    {"WHEEL-F26", "Front wheel 26 in", 28.50, 5, "CY-WF26", 0.9},
    {"WHEEL-R26", "Rear wheel 26 in, 8-speed", 36.00, 5, "CY-WR26", 1.1},
    {"WHEEL-F700C", "Front wheel 700C", 31.00, 5, "CY-WF700", 0.9},
    {"WHEEL-R700C", "Rear wheel 700C, 9-speed", 42.00, 5, "CY-WR700", 1.1},
    {"WHEEL-F16", "Front wheel 16 in", 12.40, 5, "CY-WF16", 0.6},
    {"WHEEL-R16", "Rear wheel 16 in, coaster brake", 17.80, 5, "CY-WR16", 0.9},
    {"TYRE-26X2", "Tyre 26 x 2.1 MTB", 11.20, 5, "CY-T262", 0.7},
    {"TYRE-700X35", "Tyre 700 x 35C touring", 13.60, 5, "CY-T70035", 0.5},
    {"TYRE-16IN", "Tyre 16 x 1.75", 5.90, 5, "CY-T16", 0.4},
    {"TUBE-26IN", "Inner tube 26 in", 2.40, 5, "CY-IT26", 0.15},
    {"TUBE-700C", "Inner tube 700C", 2.60, 5, "CY-IT700", 0.12},
    {"TUBE-16IN", "Inner tube 16 in", 1.90, 5, "CY-IT16", 0.1},
    {"CHAIN-8SPD", "Chain 8-speed, 116 links", 7.80, 5, "CY-C8", 0.3},
    {"CHAIN-9SPD", "Chain 9-speed, 114 links", 9.40, 5, "CY-C9", 0.3},
    {"CASSETTE-8SPD", "Cassette 8-speed 11-32", 14.50, 5, "CY-K8", 0.4},
    {"CASSETTE-9SPD", "Cassette 9-speed 11-34", 19.90, 5, "CY-K9", 0.4},
    {"CRANKSET-ALU", "Crankset aluminium 48/36/26", 32.00, 5, "CY-CS", 0.9},
    {"CRANK-KIDS", "Kids crank, single ring", 9.50, 5, "CY-CK", 0.5},
    {"BB-SQUARE", "Bottom bracket, square taper", 8.40, 5, "CY-BB", 0.3},
    {"PEDAL-PAIR", "Flat pedals, pair", 6.90, 5, "CY-PF", 0.4},
    {"PEDAL-TOUR", "Touring pedals with clips, pair", 18.50, 5, "CY-PT", 0.4},
    {"SADDLE-COMFORT", "Saddle comfort gel", 12.80, 5, "CY-SC", 0.5},
    {"SADDLE-SPORT", "Saddle sport", 15.40, 5, "CY-SS", 0.3},
    {"SADDLE-LEATHER", "Saddle leather, touring", 49.00, 5, "CY-SL", 0.5},
    {"SADDLE-KIDS", "Saddle kids", 4.60, 5, "CY-SK", 0.3},
    {"SEATPOST-ALU", "Seatpost aluminium 27.2 mm", 7.20, 5, "CY-SP272", 0.3},
    {"SEATCLAMP", "Seat clamp, quick release", 2.10, 5, "CY-SQ", 0.05},
    {"HANDLEBAR-FLAT", "Handlebar flat 600 mm", 8.90, 5, "CY-HF600", 0.3},
    {"HANDLEBAR-DROP", "Handlebar drop 420 mm", 16.50, 5, "CY-HD420", 0.3},
    {"STEM-ALU", "Stem aluminium 90 mm", 9.80, 5, "CY-ST90", 0.15},
    {"HEADSET", "Headset 1 1/8 in threadless", 8.10, 5, "CY-HS", 0.1},
    {"GRIP-PAIR", "Grips, pair", 3.20, 5, "CY-GP", 0.1},
    {"BARTAPE", "Handlebar tape, cork", 5.40, 5, "CY-BT", 0.1},
    {"BRAKE-VBRAKE", "V-brake set, front and rear", 14.20, 5, "CY-BV", 0.4},
    {"BRAKE-DISC", "Disc brake set, mechanical", 46.00, 5, "CY-BD", 0.7},
    {"BRAKE-LEVER", "Brake levers, pair", 7.60, 5, "CY-BL", 0.2},
    {"BRAKE-DROP", "Drop bar brake levers, pair", 24.00, 5, "CY-BLD", 0.3},
    {"DERAILLEUR-R", "Rear derailleur 8/9-speed", 18.70, 5, "CY-DR", 0.3},
    {"DERAILLEUR-F", "Front derailleur, triple", 12.30, 5, "CY-DF", 0.1},
    {"SHIFTER-8SPD", "Shifters 3 x 8, pair", 21.50, 5, "CY-SH8", 0.2},
    {"SHIFTER-9SPD", "Bar-end shifters 3 x 9, pair", 34.00, 5, "CY-SH9", 0.2},
    {"CABLE-SET", "Brake and gear cable set", 6.30, 5, "CY-CB", 0.2},
    {"BELL-BRASS", "Bell, brass", 3.80, 5, "CY-BB1", 0.05},
    {"LIGHT-SET", "Light set LED, front and rear", 11.90, 5, "CY-LS", 0.2},
    {"LIGHT-DYNAMO", "Dynamo light set", 39.00, 5, "CY-LD", 0.3},
    {"MUDGUARD-SET", "Mudguards 700C, pair", 13.40, 5, "CY-MG700", 0.5},
    {"MUDGUARD-26IN", "Mudguards 26 in, pair", 11.80, 5, "CY-MG26", 0.5},
    {"RACK-REAR", "Rear rack aluminium", 17.60, 5, "CY-RR", 0.7},
    {"RACK-FRONT", "Front low-rider rack", 24.80, 5, "CY-RF", 0.6},
    {"KICKSTAND", "Kickstand, adjustable", 5.70, 5, "CY-KS", 0.3},
    {"BOTTLE-CAGE", "Bottle cage", 2.30, 5, "CY-BC", 0.05},
    {"BOTTLE-750ML", "Water bottle 750 ml", 3.10, 5, "CY-WB750", 0.1},
    {"PUMP-FRAME", "Frame pump", 6.40, 5, "CY-PM", 0.15},
    {"BASKET-WICKER", "Front basket, wicker", 9.90, 5, "CY-BW", 0.6},
    {"STABILISERS", "Stabiliser wheels, pair", 7.30, 5, "CY-SB", 0.5},
    {"REFLECTOR-SET", "Reflector set", 1.60, 5, "CY-RS", 0.05},
    {"PANNIER-REAR", "Rear panniers 40 l, pair", 54.00, 5, "CY-PR40", 1.6},
    {"PANNIER-FRONT", "Front panniers 25 l, pair", 44.00, 5, "CY-PF25", 1.2},
    {"BAG-BAR", "Handlebar bag", 22.00, 5, "CY-BG", 0.4},
    {"BAG-SADDLE", "Saddle bag", 9.50, 5, "CY-SG", 0.2},
    {"LOCK-D", "D-lock", 19.00, 5, "CY-LK", 1.1},
    {"MIRROR-BAR", "Bar-end mirror", 6.80, 5, "CY-MR", 0.1},
    {"COMPUTER-GPS", "Cycle computer with GPS", 64.00, 5, "CY-GPS", 0.1},
    {"TOOL-MULTI", "Multi-tool, 16 functions", 12.50, 5, "CY-MT16", 0.2},
    {"PATCH-KIT", "Puncture repair kit", 2.20, 5, "CY-PK", 0.05},
    {"SPOKES-SPARE", "Spare spokes with nipples, set of 6", 3.40, 5, "CY-SPK", 0.05},
    {"PADS-SPARE", "Spare brake pads, pair", 4.90, 5, "CY-PD", 0.05},
    {"LUBE-CHAIN", "Chain lube, 100 ml", 4.30, 5, "CY-LB", 0.1},
    {"HITCH-ARM", "Trailer hitch arm", 15.20, 5, "CY-HA", 1.0},
    {"TRAILER-BED", "Trailer bed, steel", 42.00, 5, "CY-TB", 6.5},
    {"TRAILER-COVER", "Trailer rain cover", 18.00, 5, "CY-TC", 0.8},
    {"WHEEL-TRAILER", "Trailer wheel 20 in", 16.50, 5, "CY-WT20", 1.2},
};

// One BOM slot, written to the next numbered component code and quantity fields. The quantity may
// be a fraction, as with the 0.25 box of screws on BENCH.
struct Line {
    const char* code;
    double qty;
};

// A discount table for a product. Each pair in levels becomes one numbered level, the first pair
// being level 1.
struct Discount {
    int table;                                     // 0..4 for A..E
    std::vector<std::pair<double, double>> levels; // quantity, rate %
};

// A copy written right after its template. Only its code, description and sales price differ from
// the template's record.
struct Copy {
    // Appended to the template code as a dash and three zero-padded digits, so 5 on PICNIC gives
    // PICNIC-005. The numbers may have gaps.
    int number;
    const char* description;
    double salesPrice;
};

// A template product of the demo company. Its record and each of its copies share the BOM,
// discounts, memo, weight and commodity code.
struct Product {
    const char* code;
    const char* description;
    double salesPrice;
    // Chooses between the bicycle and garden values in setCommon, STOCK_CAT, CUSTOM_1 and
    // WEB_SPECIAL_OFFER.
    bool bicycle;
    // Written to both COMMODITY_CODE and INTRASTAT_COMMODITY_CODE.
    const char* commodityCode;
    double weight;
    std::vector<Line> bom;
    std::vector<Discount> discounts;
    const char* memo;
    std::vector<Copy> copies;
};

// Built once, into a static in fillDemo. SWING's BOM names CHAIN-OLD, which is not in kParts. The
// company therefore holds a product whose component it lacks, and that BOM line counts as 0 in the
// product's cost.
std::vector<Product> demoProducts() {
    return {
        {"BENCH",
         "Garden bench 2-seat, oak",
         189.00,
         false,
         "9401790000",
         24.0,
         {{"OAK-SLAT", 9},
          {"OAK-LEG", 4},
          {"OAK-RAIL", 2},
          {"OAK-ARM", 2},
          {"BOLT-M8X60", 12},
          {"NUT-M8", 12},
          {"WASHER-M8", 24},
          {"SCREW-4X40", 0.25},
          {"OIL-TEAK", 0.5}},
         {{0, {{5, 5}, {10, 7.5}, {25, 10}}}, {1, {{10, 5}, {50, 12.5}}}},
         "Assembly notes:\nUse the stainless fixings only.\nOil all cut ends before dispatch.",
         {{1, "Garden bench 2-seat, oak, oiled", 199.00},
          {2, "Garden bench 3-seat, oak", 239.00},
          {3, "Garden bench 2-seat, oak, green cushion", 209.00}}},
        {"PICNIC",
         "Picnic table 6-seat, pine",
         249.00,
         false,
         "9403609000",
         48.0,
         {{"PINE-SLAT", 14},
          {"PINE-BEAM", 4},
          {"PINE-POST", 2},
          {"BOLT-M10X120", 8},
          {"SCREW-4X40", 0.5},
          {"STAIN-GREEN", 1}},
         {{0, {{2, 3}, {5, 6}}}},
         "Flat-packed on one pallet.\nTwo people needed for assembly.",
         {{1, "Picnic table 8-seat, pine", 289.00},
          {2, "Picnic table 6-seat, pine, green stain", 259.00},
          {5, "Picnic table 4-seat, pine", 199.00}}},
        {"CHAIR",
         "Folding garden chair, teak",
         79.00,
         false,
         "9401790000",
         6.5,
         {{"TEAK-SLAT", 6},
          {"HINGE-BRASS", 2},
          {"BOLT-M8X60", 4},
          {"NUT-M8", 4},
          {"OIL-TEAK", 0.2}},
         {},
         "Folds flat for storage.",
         {{1, "Folding garden chair, teak, with arms", 89.00},
          {2, "Folding garden chair, teak, grey cushion", 92.00},
          {3, "Folding garden chair, teak, pair", 149.00},
          {4, "Folding garden chair, teak, set of four", 289.00}}},
        {"LOUNGER",
         "Sun lounger with wheels, larch",
         159.00,
         false,
         "9401790000",
         19.0,
         {{"LARCH-BOARD", 8},
          {"PINE-BEAM", 2},
          {"WHEEL-LOUNGER", 2},
          {"HINGE-BRASS", 2},
          {"CUSHION-GREY", 1},
          {"SCREW-4X40", 0.3},
          {"WAX-CLEAR", 0.5}},
         {},
         "Back rest adjusts to four positions.\n\nCushion is showerproof, not waterproof.",
         {{1, "Sun lounger with wheels, larch, green cushion", 159.00},
          {2, "Sun lounger with wheels, larch, no cushion", 139.00}}},
        {"PLANTER",
         "Planter box, larch, 600 mm",
         49.50,
         false,
         "4421999100",
         9.0,
         {{"LARCH-BOARD", 4}, {"PINE-POST", 0.5}, {"LINER-POT", 1}, {"SCREW-4X40", 0.1}},
         {{0, {{10, 5}, {20, 10}}}},
         "Liner included.",
         {{1, "Planter box, larch, 900 mm", 64.50},
          {2, "Planter box, larch, 1200 mm", 79.50},
          {3, "Planter box, larch, 600 mm, stained", 54.50}}},
        {"SWING",
         "Garden swing seat",
         129.00,
         false,
         "9506999000",
         31.0,
         {{"PINE-POST", 2},
          {"PINE-BEAM", 1},
          {"HOOK-SWING", 2},
          {"CHAIN-GALV", 4},
          {"SEAT-SWING", 1},
          {"CHAIN-OLD", 2},
          {"BOLT-M10X120", 4}},
         {},
         "CHAIN-OLD was the chain before the galvanised one and has been withdrawn.\n"
         "Check the chain before making a copy.",
         {{1, "Garden swing seat, double", 169.00}}},
        {"ARBOUR",
         "Rose arbour with bench",
         299.00,
         false,
         "4421999100",
         62.0,
         {{"PINE-POST", 4},
          {"PINE-BEAM", 3},
          {"PINE-SLAT", 10},
          {"LARCH-BOARD", 6},
          {"BRACKET-L", 8},
          {"BOLT-M10X120", 8},
          {"SCREW-4X40", 0.5},
          {"STAIN-GREEN", 1.5},
          {"FELT-PADS", 1}},
         {{2, {{2, 4}}}},
         "Delivered in two packs.\nGround spikes are not included.",
         {{1, "Rose arbour with bench, green", 319.00}, {2, "Rose arbour without bench", 219.00}}},
        {"BIKE-CITY",
         "City bike, 8-speed",
         449.00,
         true,
         "8712003000",
         15.5,
         {{"FRAME-CITY", 1},   {"FORK-RIGID", 1},   {"WHEEL-F700C", 1},    {"WHEEL-R700C", 1},
          {"TYRE-700X35", 2},  {"TUBE-700C", 2},    {"CHAIN-8SPD", 1},     {"CASSETTE-8SPD", 1},
          {"CRANKSET-ALU", 1}, {"BB-SQUARE", 1},    {"PEDAL-PAIR", 1},     {"SADDLE-COMFORT", 1},
          {"SEATPOST-ALU", 1}, {"SEATCLAMP", 1},    {"HANDLEBAR-FLAT", 1}, {"STEM-ALU", 1},
          {"HEADSET", 1},      {"GRIP-PAIR", 1},    {"BRAKE-VBRAKE", 1},   {"BRAKE-LEVER", 1},
          {"DERAILLEUR-R", 1}, {"SHIFTER-8SPD", 1}, {"CABLE-SET", 1},      {"BELL-BRASS", 1},
          {"LIGHT-SET", 1},    {"MUDGUARD-SET", 1}, {"RACK-REAR", 1},      {"KICKSTAND", 1}},
         {{0, {{3, 5}, {10, 8}, {20, 12}}}, {2, {{5, 4}}}},
         "Frame size 54 cm.\nPDI sheet goes in the box with the manual.",
         {{1, "City bike, 8-speed, with basket", 469.00},
          {2, "City bike, 8-speed, 50 cm frame", 449.00},
          {3, "City bike, 8-speed, dynamo lights", 489.00}}},
        {"BIKE-MTB",
         "Mountain bike, 24-speed",
         599.00,
         true,
         "8712003000",
         14.2,
         {{"FRAME-MTB", 1},    {"FORK-SUSP", 1},    {"WHEEL-F26", 1},      {"WHEEL-R26", 1},
          {"TYRE-26X2", 2},    {"TUBE-26IN", 2},    {"CHAIN-8SPD", 1},     {"CASSETTE-8SPD", 1},
          {"CRANKSET-ALU", 1}, {"BB-SQUARE", 1},    {"PEDAL-PAIR", 1},     {"SADDLE-SPORT", 1},
          {"SEATPOST-ALU", 1}, {"SEATCLAMP", 1},    {"HANDLEBAR-FLAT", 1}, {"STEM-ALU", 1},
          {"HEADSET", 1},      {"GRIP-PAIR", 1},    {"BRAKE-DISC", 1},     {"BRAKE-LEVER", 1},
          {"DERAILLEUR-R", 1}, {"DERAILLEUR-F", 1}, {"SHIFTER-8SPD", 1},   {"CABLE-SET", 1}},
         {},
         "Set the fork sag for the rider before handing over.",
         {{1, "Mountain bike, 24-speed, 16 in frame", 599.00},
          {2, "Mountain bike, 24-speed, mudguards", 619.00}}},
        {"BIKE-KIDS",
         "Kids bike 16 in",
         149.00,
         true,
         "8712003000",
         9.1,
         {{"FRAME-KIDS", 1},
          {"FORK-RIGID", 1},
          {"WHEEL-F16", 1},
          {"WHEEL-R16", 1},
          {"TYRE-16IN", 2},
          {"TUBE-16IN", 2},
          {"CRANK-KIDS", 1},
          {"PEDAL-PAIR", 1},
          {"SADDLE-KIDS", 1},
          {"SEATPOST-ALU", 1},
          {"HANDLEBAR-FLAT", 1},
          {"GRIP-PAIR", 1},
          {"BRAKE-LEVER", 1},
          {"BELL-BRASS", 1},
          {"STABILISERS", 1},
          {"REFLECTOR-SET", 1}},
         {{0, {{5, 5}}}},
         "Stabilisers fitted loose in the box.",
         {{1, "Kids bike 16 in, red", 149.00},
          {2, "Kids bike 16 in, blue", 149.00},
          {3, "Kids bike 16 in, no stabilisers", 139.00},
          {4, "Kids bike 16 in, with basket", 159.00}}},
        {"BIKE-TOUR",
         "Touring bike, fully equipped",
         1249.00,
         true,
         "8712003000",
         17.8,
         {{"FRAME-TOUR", 1},    {"FORK-TOUR", 1},    {"WHEEL-F700C", 1},    {"WHEEL-R700C", 1},
          {"TYRE-700X35", 2},   {"TUBE-700C", 2},    {"CHAIN-9SPD", 1},     {"CASSETTE-9SPD", 1},
          {"CRANKSET-ALU", 1},  {"BB-SQUARE", 1},    {"PEDAL-TOUR", 1},     {"SADDLE-LEATHER", 1},
          {"SEATPOST-ALU", 1},  {"SEATCLAMP", 1},    {"HANDLEBAR-DROP", 1}, {"STEM-ALU", 1},
          {"HEADSET", 1},       {"BARTAPE", 1},      {"BRAKE-DISC", 1},     {"BRAKE-DROP", 1},
          {"DERAILLEUR-R", 1},  {"DERAILLEUR-F", 1}, {"SHIFTER-9SPD", 1},   {"CABLE-SET", 1},
          {"BELL-BRASS", 1},    {"LIGHT-DYNAMO", 1}, {"LIGHT-SET", 1},      {"MUDGUARD-SET", 1},
          {"RACK-REAR", 1},     {"RACK-FRONT", 1},   {"KICKSTAND", 1},      {"BOTTLE-CAGE", 2},
          {"BOTTLE-750ML", 2},  {"PUMP-FRAME", 1},   {"REFLECTOR-SET", 1},  {"PANNIER-REAR", 1},
          {"PANNIER-FRONT", 1}, {"BAG-BAR", 1},      {"BAG-SADDLE", 1},     {"LOCK-D", 1},
          {"MIRROR-BAR", 1},    {"COMPUTER-GPS", 1}, {"TOOL-MULTI", 1},     {"PATCH-KIT", 1},
          {"SPOKES-SPARE", 1},  {"PADS-SPARE", 2},   {"LUBE-CHAIN", 1},     {"CHAIN-9SPD", 1},
          {"TUBE-700C", 2},     {"TYRE-700X35", 1}},
         {{4, {{2, 2.5}}}},
         "Built to order; allow ten working days.\n"
         "The last four lines are the spares kit packed in the saddle bag.",
         {{1, "Touring bike, fully equipped, 52 cm", 1249.00},
          {2, "Touring bike, fully equipped, 60 cm", 1269.00}}},
        {"TRAILER",
         "Bike cargo trailer",
         219.00,
         true,
         "8716400000",
         11.0,
         {{"TRAILER-BED", 1},
          {"WHEEL-TRAILER", 2},
          {"HITCH-ARM", 1},
          {"TRAILER-COVER", 1},
          {"REFLECTOR-SET", 1},
          {"BOLT-M8X60", 6},
          {"NUT-M8", 6}},
         {},
         "Maximum load 40 kg.",
         {{1, "Bike cargo trailer, no cover", 199.00}}},
    };
}

// Fields that every demo record gets, parts and products alike; parts pass category 5 as bicycle.
// Bicycle records get nominal code 4010 and department 2, all others 4000 and department 1.
void setCommon(RecordValues& r, bool bicycle) {
    r.setText(QStringLiteral("NOMINAL_CODE"),
              bicycle ? QStringLiteral("4010") : QStringLiteral("4000"));
    r.setText(QStringLiteral("PURCHASE_NOMINAL_CODE"), QStringLiteral("5000"));
    r.setNumber(QStringLiteral("TAX_CODE"), 1);
    r.setText(QStringLiteral("UNIT_OF_SALE"), QStringLiteral("Each"));
    r.setNumber(QStringLiteral("DEPT_NUMBER"), bicycle ? 2 : 1);
    r.setNumber(QStringLiteral("ITEM_TYPE"), 1);
}

// Two decimals, the precision in which the demo's prices and BOM totals are kept.
double roundPrice(double v) {
    return RoundToDecimals(v, 2);
}

// Fills r with the demo record at position index and returns true, or returns false once index is
// past the last copy, which ends the company. Records run in a fixed order: every part of kParts,
// then each template followed by its copies.
bool fillDemo(RecordValues& r, size_t index) {
    // The number of entries in kParts, which is also the index of the first template.
    constexpr size_t partCount = sizeof kParts / sizeof kParts[0];
    // These statics are built on the first call and kept for all later ones, so the product list
    // is not rebuilt for each record.
    static const std::vector<Product> products = demoProducts();
    // Part price by code, used for the BOM totals. Only parts are in it, so a BOM line naming any
    // other code looks up 0.
    static const QHash<QString, double> prices = [] {
        QHash<QString, double> h;
        for (const Part& p : kParts)
            h.insert(QString::fromLatin1(p.code), p.price);
        return h;
    }();
    // A part record; index 0 is OAK-SLAT.
    if (index < partCount) {
        const Part& p = kParts[index];
        r.setText(QStringLiteral("STOCK_CODE"), QString::fromLatin1(p.code));
        r.setText(QStringLiteral("DESCRIPTION"), QString::fromUtf8(p.description));
        r.setNumber(QStringLiteral("LAST_PURCHASE_PRICE"), p.price);
        r.setNumber(QStringLiteral("AVERAGE_COST_PRICE"), p.price);
        r.setNumber(QStringLiteral("SALES_PRICE"), roundPrice(p.price * 1.6));
        r.setNumber(QStringLiteral("STOCK_CAT"), p.category);
        r.setText(QStringLiteral("SUPPLIER_PART_NUMBER"), QString::fromLatin1(p.supplierPart));
        r.setNumber(QStringLiteral("UNIT_WEIGHT"), p.weight);
        r.setText(QStringLiteral("LOCATION"),
                  p.category == 5 ? QStringLiteral("Workshop B") : QStringLiteral("Yard A"));
        // Cheap parts (priced under 5) reorder 100 at a level of 40; all others reorder 10 at a
        // level of 4.
        r.setNumber(QStringLiteral("QTY_REORDER"), p.price < 5 ? 100 : 10);
        r.setNumber(QStringLiteral("QTY_REORDER_LEVEL"), p.price < 5 ? 40 : 4);
        setCommon(r, p.category == 5);
        // Every seventh part starting at index 3 (OAK-ARM, then indexes 10, 17 and so on) gets a
        // two-line memo.
        if (index % 7 == 3)
            r.setText(QStringLiteral("MEMO"), QStringLiteral("Second supplier: Northern Parts.\n"
                                                             "Lead time two weeks."));
        return true;
    }
    // Templates and their copies follow the parts, each template followed by its copies.
    size_t rest = index - partCount;
    // Walks the templates, subtracting each one's block of 1 + copies records until rest falls
    // inside a block. For example, rest 0 is BENCH, 1 to 3 are its copies, and 4 is PICNIC.
    for (const Product& p : products) {
        const size_t records = 1 + p.copies.size();
        if (rest >= records) {
            rest -= records;
            continue;
        }
        // The template's code, description and price, replaced below when the record is a copy.
        QString code = QString::fromLatin1(p.code);
        QString description = QString::fromUtf8(p.description);
        double sales = p.salesPrice;
        // rest 0 is the template itself; rest n is copies[n - 1].
        if (rest > 0) {
            const Copy& c = p.copies[rest - 1];
            // The copy number as a dash and three zero-padded digits, so copy number 1 on BENCH
            // gives BENCH-001.
            code +=
                QStringLiteral("-") + QStringLiteral("%1").arg(c.number, 3, 10, QLatin1Char('0'));
            description = QString::fromUtf8(c.description);
            sales = c.salesPrice;
        }
        r.setText(QStringLiteral("STOCK_CODE"), code);
        r.setText(QStringLiteral("DESCRIPTION"), description);
        r.setNumber(QStringLiteral("SALES_PRICE"), sales);
        // The BOM total is rounded after every line, not once at the end. For PLANTER: 4 x 3.25 =
        // 13.00, then + 0.5 x 8.60 = 17.30, then + 2.80 = 20.10, then + 0.1 x 6.90 = 20.79.
        double total = 0;
        int slot = 0;
        for (const Line& line : p.bom) {
            ++slot;
            const QString component = QString::fromLatin1(line.code);
            // Slots are numbered from 1 in BOM order.
            r.setText(ComponentCodeFieldName(slot), component);
            r.setNumber(ComponentQtyFieldName(slot), line.qty);
            total = roundPrice(total + line.qty * prices.value(component, 0.0));
        }
        // A product with no BOM lines would be level 0; every demo product has lines.
        r.setNumber(QStringLiteral("ASSEMBLY_LEVEL"), slot > 0 ? 1 : 0);
        // The template and its copies get the same BOM total as both cost prices, because the
        // copies share the template's BOM.
        r.setNumber(QStringLiteral("LAST_PURCHASE_PRICE"), total);
        r.setNumber(QStringLiteral("AVERAGE_COST_PRICE"), total);
        // Each table's levels are numbered from 1 in the order given. BENCH's table 0, for
        // example, gets 5 at 5%, 10 at 7.5% and 25 at 10%.
        for (const Discount& d : p.discounts) {
            int level = 0;
            for (const auto& [qty, rate] : d.levels) {
                ++level;
                r.setNumber(DiscountQtyFieldName(d.table, level), qty);
                r.setNumber(DiscountRateFieldName(d.table, level), rate);
            }
        }
        // The template's memo is written on every copy too.
        r.setText(QStringLiteral("MEMO"), QString::fromUtf8(p.memo));
        r.setText(QStringLiteral("COMMODITY_CODE"), QString::fromLatin1(p.commodityCode));
        r.setText(QStringLiteral("INTRASTAT_COMMODITY_CODE"), QString::fromLatin1(p.commodityCode));
        r.setText(QStringLiteral("CUSTOM_1"), p.bicycle ? QStringLiteral("Frame warranty 5 years")
                                                        : QStringLiteral("FSC certified timber"));
        r.setText(QStringLiteral("CUSTOM_2"), QStringLiteral("Made in Leeds"));
        // Products take categories 1 and 2, apart from the parts' 3 to 5.
        r.setNumber(QStringLiteral("STOCK_CAT"), p.bicycle ? 2 : 1);
        r.setText(QStringLiteral("LOCATION"), QStringLiteral("Despatch"));
        r.setNumber(QStringLiteral("QTY_REORDER"), 2);
        r.setNumber(QStringLiteral("QTY_REORDER_LEVEL"), 1);
        r.setNumber(QStringLiteral("UNIT_WEIGHT"), p.weight);
        r.setText(QStringLiteral("WEB_DESCRIPTION"), description);
        // The image path is built from the lower-cased code, for example images/bench-001.jpg.
        r.setText(QStringLiteral("WEB_IMAGE"),
                  QStringLiteral("images/") + code.toLower() + QStringLiteral(".jpg"));
        r.setText(QStringLiteral("WEB_LONGDESCRIPTION"),
                  description + QStringLiteral(". Made to order in our Leeds workshop."));
        r.setNumber(QStringLiteral("WEB_PUBLISH"), 1);
        // Only bicycle templates are special offers; their copies (rest > 0) and the garden
        // products are not.
        r.setNumber(QStringLiteral("WEB_SPECIAL_OFFER"), rest == 0 && p.bicycle ? 1 : 0);
        setCommon(r, p.bicycle);
        return true;
    }
    // index is past the parts and past every template block.
    return false;
}

// ---------------------------------------------------------------------------------------
// Generated companies: a small fixed-width generator so the same seed gives the same
// company on every platform (std:: distributions are not portable).

class Random {
public:
    // The seed is mixed into a fixed starting state, so equal seeds give equal sequences. All
    // arithmetic is on 64-bit unsigned values, so wrap-around is defined and the same on every
    // platform.
    explicit Random(quint32 seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}
    // Each call advances the state by a fixed constant and returns it scrambled by three rounds of
    // shift, xor and multiply. Successive outputs therefore differ widely even though the state
    // only adds.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns a value from 0 to n - 1 by remainder. For n of 0 or less it returns 0 without
    // drawing, so the sequence is not advanced.
    int below(int n) {
        return n > 0 ? static_cast<int>(next() % static_cast<std::uint64_t>(n)) : 0;
    }

private:
    // The generator's only state. Every draw changes it, so the order of calls decides every later
    // value.
    std::uint64_t state_;
};

// Description words drawn by GenerateCompany. The count is taken from the array, so words can be
// added, but doing so changes every generated description for a given seed.
const char* const kWords[] = {"Steel", "Oak",    "Brass",  "Compact", "Large", "Garden",
                              "Frame", "Wheel",  "Panel",  "Bracket", "Rail",  "Cover",
                              "Seat",  "Table",  "Bench",  "Cycle",   "Kit",   "Grey",
                              "Green", "Double", "Single", "Outdoor", "Heavy", "Light"};

// How many records of each kind a generated company gets. components + templates + the sum of
// copiesOf equals the number of records asked for.
struct GeneratedPlan {
    int components = 0;
    int templates = 0;
    std::vector<int> copiesOf; // number of copies per template
};

// Splits records into 40% components and 10% templates, both rounded down, with the rest as
// copies. For example, 25 gives 10 components, 2 templates and 13 copies; 5 gives 2 components, 0
// templates raised to 1, and 2 copies.
GeneratedPlan planGenerated(int records, Random& rng) {
    GeneratedPlan plan;
    plan.components = records * 4 / 10;
    plan.templates = records / 10;
    // There is at least one template whenever any record is left after the components. Only 0
    // records leaves none, and then there are no copies to place.
    if (plan.templates == 0 && records - plan.components > 0)
        plan.templates = 1;
    int copies = records - plan.components - plan.templates;
    // Each copy goes to a randomly drawn template, one draw per copy. These draws come before any
    // record's draws, so changing their number shifts all the rest.
    plan.copiesOf.assign(static_cast<size_t>(plan.templates), 0);
    // Spread the copies unevenly: some templates have many, some none.
    for (int i = 0; i < copies; ++i)
        ++plan.copiesOf[static_cast<size_t>(rng.below(plan.templates))];
    return plan;
}

} // namespace

// Fills the company with fillDemo, one record per call in order. The practice flag changes only
// the company name and the code passed after it.
bool CreateDemoCompany(const QString& dir, bool practice, QString* error) {
    size_t index = 0;
    // index counts the records handed out so far; it is captured by reference so that each call
    // takes the next one.
    return store::BuildCompany(
        dir,
        practice ? QStringLiteral("Replikat Practice Ltd") : QStringLiteral("Replikat Demo Ltd"),
        practice ? QStringLiteral("11") : QStringLiteral("12"),
        [&index](RecordValues& r) { return fillDemo(r, index++); }, error);
}

// Builds a reproducible company of exactly records records, all derived from seed: the components
// first, then each template with its copies.
bool GenerateCompany(const QString& dir, int records, quint32 seed, QString* error,
                     const std::function<void(int done)>& progress) {
    // Checked before anything is built. The limit of 10000000 keeps the 7-digit PART and PROD
    // codes wide enough.
    if (records < 0 || records > 10000000) {
        *error = QStringLiteral("The number of records must be 0 to 10000000");
        return false;
    }
    // All random draws come from this one generator in a fixed order (the plan first, then record
    // by record). That is what makes the same seed give the same company.
    Random rng(seed);
    const GeneratedPlan plan = planGenerated(records, rng);
    // For example, 42 gives PART0000042.
    const auto componentCode = [](int i) {
        return QStringLiteral("PART%1").arg(i, 7, 10, QLatin1Char('0'));
    };
    // count words from kWords joined by single spaces, with one draw per word.
    const auto words = [&rng](int count) {
        QString text;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += QLatin1Char(' ');
            text += QLatin1String(
                kWords[rng.below(static_cast<int>(sizeof kWords / sizeof kWords[0]))]);
        }
        return text;
    };
    int component = 0;
    int templ = 0;
    int copy = 0; // copies written of the current template
    // Records handed out so far; reaching records ends the company.
    int emitted = 0;
    return store::BuildCompany(
        dir, QStringLiteral("Generated %1").arg(records), QStringLiteral("12"),
        [&](RecordValues& r) {
            // Progress is reported at the start of the next call, so the count covers records
            // already taken. With 3 records, the calls report 1, then 2, then 3 on the call that
            // returns false.
            if (progress && emitted > 0)
                progress(emitted); // the previous record is in
            if (emitted == records)
                return false;
            ++emitted;
            // Components come first. They have no BOM and are the only codes that BOMs name, so no
            // BOM can loop.
            if (component < plan.components) {
                r.setText(QStringLiteral("STOCK_CODE"), componentCode(component++));
                r.setText(QStringLiteral("DESCRIPTION"), words(3));
                // A price from 0.01 to 500.00 in steps of 0.01, with the sales price at 1.5 times
                // it, rounded.
                const double price = (1 + rng.below(50000)) / 100.0;
                r.setNumber(QStringLiteral("LAST_PURCHASE_PRICE"), price);
                r.setNumber(QStringLiteral("AVERAGE_COST_PRICE"), price);
                r.setNumber(QStringLiteral("SALES_PRICE"), RoundToDecimals(price * 1.5, 2));
                r.setText(QStringLiteral("NOMINAL_CODE"), QStringLiteral("4000"));
                r.setText(QStringLiteral("UNIT_OF_SALE"), QStringLiteral("Each"));
                return true;
            }
            // Moves on once the template and all its copies are written. copy is 0 for the
            // template itself, so each template spans copiesOf + 1 records, and a template with no
            // copies moves on after its own record. With copiesOf {2, 0} the order is PROD0000000,
            // PROD0000000-001, PROD0000000-002, then PROD0000001.
            while (templ < plan.templates && copy > plan.copiesOf[static_cast<size_t>(templ)]) {
                ++templ;
                copy = 0;
            }
            // The template code; copies add a dash and the copy number in three digits.
            QString code = QStringLiteral("PROD%1").arg(templ, 7, 10, QLatin1Char('0'));
            if (copy > 0)
                code += QStringLiteral("-%1").arg(copy, 3, 10, QLatin1Char('0'));
            ++copy;
            r.setText(QStringLiteral("STOCK_CODE"), code);
            r.setText(QStringLiteral("DESCRIPTION"), words(4));
            // Draws 0 to kComponentSlots BOM lines, or none when there are no components; a
            // product with no lines gets ASSEMBLY_LEVEL 0.
            const int lines = plan.components > 0 ? rng.below(kComponentSlots + 1) : 0;
            for (int slot = 1; slot <= lines; ++slot) {
                // Any component may be drawn, and repeats are allowed within one BOM; the quantity
                // is 1 to 12.
                r.setText(ComponentCodeFieldName(slot), componentCode(rng.below(plan.components)));
                r.setNumber(ComponentQtyFieldName(slot), 1 + rng.below(12));
            }
            r.setNumber(QStringLiteral("ASSEMBLY_LEVEL"), lines > 0 ? 1 : 0);
            // A price from 1.00 to 2000.99, drawn independently of the BOM cost.
            r.setNumber(QStringLiteral("SALES_PRICE"), (100 + rng.below(200000)) / 100.0);
            // About one product in four gets discount table 0, with 5 at 2.5%, 10 at 5% and 15 at
            // 7.5%.
            if (rng.below(4) == 0) {
                for (int level = 1; level <= 3; ++level) {
                    r.setNumber(DiscountQtyFieldName(0, level), level * 5);
                    r.setNumber(DiscountRateFieldName(0, level), level * 2.5);
                }
            }
            r.setText(QStringLiteral("MEMO"), QStringLiteral("Generated record\nline two"));
            r.setText(QStringLiteral("NOMINAL_CODE"), QStringLiteral("4000"));
            r.setText(QStringLiteral("UNIT_OF_SALE"), QStringLiteral("Each"));
            return true;
        },
        error);
}

} // namespace replikat
