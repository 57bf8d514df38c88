#!/usr/bin/python3
"""Round trips through the real program with the contact tools people use: khard (a vdir, one
.vcf per contact), python3-vobject (every property of a rich phone card), abook's vCard output,
a card edited elsewhere and imported again, and another SQLite client changing Namen between
runs."""

import os
import sqlite3
import subprocess
import tempfile
import unittest

import vobject

PROGRAMM = os.environ["ADRESSEN_PROGRAMM"]
DATEN = os.environ["AUSTAUSCH_DATEN"]
KHARD = os.environ.get("KHARD", "khard")
ABOOK = os.environ.get("ABOOK", "abook")
REICH_UID = "8d3e5f0a-6c1b-4f7e-9a2d-3b4c5d6e7f80"


def lesen(pfad):
    with open(pfad, encoding="utf-8") as f:
        return f.read()


def eigenschaften(karte, ohne=("REV",)):
    """Every property of a vobject card as (group, name, parameters, value), sorted."""
    liste = []
    for e in karte.getChildren():
        if e.name in ohne:
            continue
        parameter = tuple(sorted((k, tuple(sorted(v))) for k, v in e.params.items()))
        liste.append((e.group or "", e.name, parameter, repr(e.value)))
    return sorted(liste)


def karten(text):
    return {k.uid.value: k for k in vobject.readComponents(text)}


class Interop(unittest.TestCase):
    def setUp(self):
        self._ordner = tempfile.TemporaryDirectory()
        self.ordner = self._ordner.name
        self.buch = os.path.join(self.ordner, "buch.db")
        with sqlite3.connect(self.buch) as db:
            db.execute(
                "CREATE TABLE Namen (ID INTEGER PRIMARY KEY, Vorname TEXT, Nachname TEXT, "
                "Wohnort TEXT, Strasse TEXT, EMail TEXT, Datum TEXT)")
            db.execute("INSERT INTO Namen VALUES (1, 'Ute', 'Berg', '89073 Ulm', 'Weg 1', "
                       "'ute@example.org', '01.01.2020 10:00:00')")
            db.execute("INSERT INTO Namen VALUES (2, 'Eva', 'Lang', '', '', '', "
                       "'02.01.2020 10:00:00')")
        db.close()
        self.exporte = 0

    def tearDown(self):
        self._ordner.cleanup()

    def adressen(self, *argumente):
        umgebung = dict(os.environ, LANG="C.UTF-8", QT_QPA_PLATFORM="offscreen")
        lauf = subprocess.run([PROGRAMM, *argumente], cwd=self.ordner, env=umgebung,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(lauf.returncode, 0, lauf.stderr)
        return lauf.stdout

    def importiere(self, quelle):
        return self.adressen("--import", quelle, self.buch)

    def exportiere(self):
        self.exporte += 1
        ziel = os.path.join(self.ordner, "aus%d.vcf" % self.exporte)
        self.adressen("--export", ziel, self.buch)
        return lesen(ziel)

    def zeilen(self, sql):
        db = sqlite3.connect(self.buch)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def test_vobject_findet_jede_eigenschaft_der_telefonkarte_wieder(self):
        quelle = os.path.join(DATEN, "reich.vcf")
        self.importiere(quelle)
        vorher = vobject.readOne(lesen(quelle))
        nachher = karten(self.exportiere())[REICH_UID]
        self.assertEqual(eigenschaften(nachher), eigenschaften(vorher))
        # REV is the entry's stamp, that of the import.
        self.assertNotEqual(nachher.rev.value, vorher.rev.value)

    def test_khard_liest_jeden_exportierten_eintrag_mit_allen_feldern(self):
        self.importiere(os.path.join(DATEN, "reich.vcf"))
        vdir = os.path.join(self.ordner, "vdir")
        os.mkdir(vdir)
        alle = karten(self.exportiere())
        for uid, karte in alle.items():
            with open(os.path.join(vdir, uid.replace(":", "_") + ".vcf"), "w",
                      encoding="utf-8", newline="") as f:
                f.write(karte.serialize())
        konfiguration = os.path.join(self.ordner, "khard.conf")
        with open(konfiguration, "w", encoding="utf-8") as f:
            f.write("[addressbooks]\n[[buch]]\npath = %s\n\n[general]\neditor = /bin/false\n"
                    "merge_editor = /bin/false\n\n[vcard]\nskip_unparsable = no\n" % vdir)
        khard = lambda *a: subprocess.run([KHARD, "-c", konfiguration, *a], capture_output=True,
                                          text=True, timeout=120, env=dict(os.environ,
                                          HOME=self.ordner, LANG="C.UTF-8"))
        liste = khard("list", "--parsable")
        self.assertEqual(liste.returncode, 0, liste.stderr)
        self.assertNotIn("UID", liste.stderr)
        gelistet = {z.split("\t")[0] for z in liste.stdout.splitlines()}
        uids = {z[0] for z in self.zeilen("SELECT UID FROM Kontaktdaten")}
        self.assertEqual(len(uids), 3)
        self.assertEqual(gelistet, uids, liste.stdout)
        erwartet = {
            "Berg": ["Ute", "ute@example.org", "Weg 1", "89073 Ulm"],
            "Lang": ["Eva"],
            "Schäfer": ["Marie-Luise", "Ferienwohnung: +49 3581 12345", "Leiterin Netzplanung",
                        "malu@privat.example", "m.schaefer@stadtwerke.example", "Lunitz 7",
                        "Demianiplatz 23", "Stadtwerke Görlitz GmbH", "Malu", "Arbeit",
                        "https://www.stadtwerke.example/netz", "montags nie"],
        }
        for uid in uids:
            gezeigt = khard("show", "uid:" + uid)
            self.assertEqual(gezeigt.returncode, 0, gezeigt.stderr)
            name = next(n for n in erwartet if n in gezeigt.stdout)
            for feld in erwartet[name]:
                self.assertIn(feld, gezeigt.stdout, name)

    def test_abooks_vcard_kommt_herein_und_unsere_geht_hinaus(self):
        abook = os.path.join(self.ordner, "abook")
        with open(abook, "w", encoding="utf-8") as f:
            f.write("[format]\nprogram=abook\nversion=0.6.1\n\n[0]\nname=Jörg Müller\n"
                    "email=joerg@example.org,j.mueller@example.org\naddress=Gartenweg 3\n"
                    "city=Buxtehude\nzip=21614\ncountry=Deutschland\nphone=04161 12345\n"
                    "mobile=0171 555\nnotes=Vereinskasse\n")
        vcf = os.path.join(self.ordner, "abook.vcf")
        subprocess.run([ABOOK, "--convert", "--informat", "abook", "--infile", abook,
                        "--outformat", "vcard", "--outfile", vcf], check=True, timeout=60)
        self.assertIn("1 Eintrag", self.importiere(vcf))
        self.assertEqual(
            self.zeilen("SELECT Vorname, Nachname, Wohnort, Strasse, EMail FROM Namen WHERE "
                        "Nachname = 'Müller'"),
            [("Jörg", "Müller", "21614 Buxtehude", "Gartenweg 3", "joerg@example.org")])
        joerg = [k for k in karten(self.exportiere()).values() if k.n.value.family == "Müller"][0]
        self.assertEqual(eigenschaften(joerg, ohne=("REV", "UID", "VERSION")),
                         eigenschaften(vobject.readOne(lesen(vcf))))

        zurueck = os.path.join(self.ordner, "zurueck.abook")
        subprocess.run([ABOOK, "--convert", "--informat", "vcard", "--infile",
                        os.path.join(self.ordner, "aus1.vcf"), "--outformat", "abook",
                        "--outfile", zurueck], check=True, timeout=60)
        text = lesen(zurueck)
        for feld in ("name=Ute Berg", "email=ute@example.org", "name=Eva Lang",
                     "name=Jörg Müller", "mobile=0171 555", "zip=21614"):
            self.assertIn(feld, text)

    def test_eine_anderswo_geaenderte_karte_aktualisiert_ihren_eintrag(self):
        self.importiere(os.path.join(DATEN, "reich.vcf"))
        karte = karten(self.exportiere())[REICH_UID]
        for tel in karte.contents["tel"]:
            if tel.value == "+49 3581 40404":
                tel.value = "+49 3581 50505"
        karte.email.value = "malu@anders.example"  # the work address, the first in the card
        geaendert = os.path.join(self.ordner, "geaendert.vcf")
        with open(geaendert, "w", encoding="utf-8", newline="") as f:
            f.write(karte.serialize())
        bericht = self.importiere(geaendert)
        self.assertIn("0 Einträge", bericht)
        self.assertIn("1 aktualisiert", bericht)
        self.assertEqual(self.zeilen("SELECT count(*) FROM Namen")[0][0], 3)
        danach = karten(self.exportiere())[REICH_UID]
        self.assertIn("+49 3581 50505", [t.value for t in danach.contents["tel"]])
        self.assertNotIn("+49 3581 40404", [t.value for t in danach.contents["tel"]])
        # Imported again unchanged: nothing to do.
        self.assertIn("1 übersprungen", self.importiere(geaendert))

    def test_ein_anderer_sqlite_client_aendert_namen_zwischen_den_laeufen(self):
        self.importiere(os.path.join(DATEN, "reich.vcf"))
        vorher = {k.uid.value: k for k in karten(self.exportiere()).values()}
        nummern = dict(self.zeilen("SELECT Nummer, UID FROM Kontaktdaten"))
        db = sqlite3.connect(self.buch)
        with db:
            db.execute("INSERT INTO Namen VALUES (50, 'Neu', 'Fremd', '', '', '', '')")
            db.execute("UPDATE Namen SET ID = 60, Vorname = 'Ulla' WHERE ID = 1")
            db.execute("DELETE FROM Namen WHERE ID = 2")
        db.close()
        danach = karten(self.exportiere())
        self.assertEqual(len(danach), 3)
        self.assertIn(nummern[1], danach, "renumbered, same UID")
        self.assertEqual(danach[nummern[1]].n.value.given, "Ulla")
        self.assertNotIn(nummern[2], danach)
        self.assertIn(REICH_UID, danach)
        self.assertEqual(eigenschaften(danach[REICH_UID]), eigenschaften(vorher[REICH_UID]))
        self.assertEqual(self.zeilen("SELECT count(*) FROM Kontaktdaten")[0][0], 3)
        # The same UIDs on every export.
        self.assertEqual(set(karten(self.exportiere())), set(danach))


if __name__ == "__main__":
    unittest.main(verbosity=2)
