// Word lists the demo company draws its people, places and things from.
#pragma once

#include <array>
#include <string_view>

namespace halyard::demo {

// The size is spelled out, so a dropped entry still compiles and leaves an empty name at the end,
// while one too many does not compile. The views point at string literals, which live as long as
// the program.
inline constexpr std::array<std::string_view, 40> kFirstNames = {
    "James",   "Mary",    "Robert",  "Patricia", "John",    "Jennifer", "Michael", "Linda",  "David",  "Elizabeth",
    "William", "Barbara", "Richard", "Susan",    "Joseph",  "Jessica",  "Thomas",  "Sarah",  "Carlos", "Karen",
    "Daniel",  "Lisa",    "Matthew", "Nancy",    "Anthony", "Betty",    "Mark",    "Sandra", "Donald", "Ashley",
    "Steven",  "Emily",   "Andrew",  "Donna",    "Joshua",  "Michelle", "Kenji",   "Amelie", "Omar",   "Zoe"};

// 40 first and 40 last names give 1600 pairs. "Thomas" is in both lists, and "O'Brien" holds an
// apostrophe, which would end a quoted SQL literal unless it is bound or escaped.
inline constexpr std::array<std::string_view, 40> kLastNames = {
    "Smith",     "Johnson", "Williams", "Brown",  "Jones",    "Garcia",  "Miller", "Davis",   "Rodriguez", "Martinez",
    "Hernandez", "Lopez",   "Gonzalez", "Wilson", "Anderson", "Thomas",  "Taylor", "Moore",   "Jackson",   "Martin",
    "Lee",       "Perez",   "Thompson", "White",  "Harris",   "Sanchez", "Clark",  "Ramirez", "Lewis",     "Robinson",
    "Walker",    "Young",   "Allen",    "King",   "Wright",   "Scott",   "Torres", "Nguyen",  "O'Brien",   "Muller"};

// Names only, without a house number.
inline constexpr std::array<std::string_view, 20> kStreets = {
    "Oak Street",    "Maple Avenue",     "Cedar Lane",        "Pine Road",        "Elm Drive",
    "Harbor Way",    "Mill Road",        "Lakeview Terrace",  "Sunset Boulevard", "Park Place",
    "River Road",    "Hillcrest Avenue", "Washington Street", "Main Street",      "Church Street",
    "Spring Street", "Willow Court",     "Orchard Lane",      "Meadow Drive",     "Granite Way"};

// City, state and zip stay together so that an address agrees with itself. The zip is text because
// "02108" as a number would lose its leading zero.
struct Place {
  std::string_view city;
  std::string_view state;
  std::string_view zip;
};
// The outer double braces are needed: with one pair, the first place would be taken as the
// initializer of the whole inner array. Six of the twelve are in California.
inline constexpr std::array<Place, 12> kPlaces = {{
    {"Sacramento", "CA", "95814"},
    {"Fresno", "CA", "93721"},
    {"Oakland", "CA", "94612"},
    {"San Jose", "CA", "95113"},
    {"Stockton", "CA", "95202"},
    {"Modesto", "CA", "95354"},
    {"Reno", "NV", "89501"},
    {"Portland", "OR", "97204"},
    {"Boston", "MA", "02108"},
    {"Newark", "NJ", "07102"},
    {"Hartford", "CT", "06103"},
    {"Eugene", "OR", "97401"},
}};

// "Blue Ridge" holds a space, so a name built from it cannot be split at its first space.
inline constexpr std::array<std::string_view, 16> kCompanyWords = {
    "Acme",    "Summit",  "Blue Ridge", "Northwind", "Redwood",  "Silverline", "Cornerstone", "Evergreen",
    "Pioneer", "Bayside", "Granite",    "Harvest",   "Keystone", "Lighthouse", "Meridian",    "Riverbend"};

// With the 16 words above, these 12 make 192 different pairs.
inline constexpr std::array<std::string_view, 12> kCompanyKinds = {"Supply",   "Builders", "Properties", "Foods",
                                                                   "Partners", "Hardware", "Design",     "Logistics",
                                                                   "Services", "Electric", "Nursery",    "Rentals"};

}  // namespace halyard::demo
