// The rules of the window's definition table: a control missing, doubled, out of the tab order
// or on a handler its kind cannot raise would only show when someone uses the window.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "fensterdefinition.h"

using namespace Fensterdefinition;

// Sets refuse repeats, so each failed insert names the row that doubles an id or a name. With
// repeats ruled out, the final size check finds what is left: a control with no row at all.
TEST(Fenstertabelle, JedesSteuerelementGenauEinmal) {
    std::set<Steuerelement> gesehen;
    std::set<std::string> namen;
    for (const Definition& d : steuerelemente()) {
        EXPECT_TRUE(gesehen.insert(d.id).second) << d.name << " steht zweimal in der Tabelle";
        EXPECT_TRUE(namen.insert(d.name).second) << d.name;
    }
    EXPECT_EQ(gesehen.size(), SteuerelementZahl);
}

TEST(Fenstertabelle, TabfolgeOhneLueckenUndDoppelte) {
    std::map<int, std::string> folge;
    for (const Definition& d : steuerelemente()) {
        // -1 marks a control outside the tab order and may occur many times, so these rows stay
        // out of the map.
        EXPECT_GE(d.tab, -1) << d.name;
        if (d.tab >= 0) {
            EXPECT_TRUE(folge.emplace(d.tab, d.name).second)
                << d.name << " und " << folge[d.tab] << " haben Platz " << d.tab;
        }
    }
    // The map runs through its keys in ascending order, so the places must read 0, 1, 2 and so on.
    // With 0, 1, 3 the third step compares 3 with 2 and names the control behind the gap.
    int erwartet = 0;
    for (const auto& [platz, name] : folge)
        EXPECT_EQ(platz, erwartet++) << "Lücke vor " << name;
}

TEST(Fenstertabelle, ArtPasstZuHandlerUndBeschriftung) {
    // The kinds are collected in a pass of their own because a row may refer to a label that
    // stands further down.
    std::map<Steuerelement, Art> arten;
    for (const Definition& d : steuerelemente())
        arten[d.id] = d.art;
    for (const Definition& d : steuerelemente()) {
        SCOPED_TRACE(d.name);
        if (d.klick) {
            EXPECT_TRUE(d.art == Art::Knopf || d.art == Art::Liste || d.art == Art::Bild);
        }
        if (d.art == Art::Knopf) {
            EXPECT_TRUE(d.klick) << "ein Knopf ohne Handler";
        }
        if (d.taste || d.nurLesen || d.beschriftung) {
            EXPECT_EQ(d.art, Art::Eingabe);
        }
        // at() throws for an id without a row, which fails the test, where operator[] would
        // quietly add a default kind.
        if (d.beschriftung) {
            EXPECT_EQ(arten.at(*d.beschriftung), Art::Beschriftung);
        }
    }
}

TEST(Fenstertabelle, DetailfelderSindEingabefelder) {
    std::map<Steuerelement, Art> arten;
    for (const Definition& d : steuerelemente())
        arten[d.id] = d.art;
    for (const Steuerelement s : Detailfelder)
        EXPECT_EQ(arten.at(s), Art::Eingabe) << static_cast<int>(s);
    EXPECT_EQ(arten.at(Steuerelement::EditSuchfeld), Art::Eingabe);
}
