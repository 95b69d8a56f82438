// Seeds of the targets whose input is text: the client's command line,
// bind lines, vector and colour texts, mesh node texts, ship port texts,
// the UI driver's and the element core's attribute texts, material
// variant texts, definition parameters, client "set" lines and file names
// given for writing. Each is written in the form the reader takes, in the
// layout of its target (NUL-separated parts where the target splits them).
//
//   fuzz_client_commandline  arguments separated by NUL
//   fuzz_input_bind          lines "<key name> <command>"
//   fuzz_math_parse          one text
//   fuzz_fxnodetext          one node text
//   fuzz_shipports           "ActivePorts" NUL node text NUL node text ...
//   fuzz_uidriver            size NUL font NUL colour NUL four numbers NUL attributes
//   fuzz_iupattributes       attribute list NUL key name NUL mapped list
//   fuzz_scanf               iup.Scanf format NUL values a line NUL answers a line
//   fuzz_materialvariant     one variant text
//   fuzz_paramtext           [class byte] lines "Key=Value"
//   fuzz_clientset           [mode byte] lines "<variable> [<value>]"
//   fuzz_safepath            one file name
#include <algorithm>
#include <string>
#include <vector>

#include "fuzzseeds/fuzzseeds.h"

namespace {

using namespace std::string_literals;

// A seed whose first byte is a selector, followed by text.
FuzzSeed Selected(std::string name, uint8_t selector, const std::string& text)
{
    // Sized once and filled: g++ 12 misreads an insert after a short
    // initial list as an out-of-bounds copy.
    FuzzSeed seed{std::move(name), std::vector<uint8_t>(1 + text.size())};
    seed.bytes[0] = selector;
    std::copy(text.begin(), text.end(), seed.bytes.begin() + 1);
    return seed;
}

}  // namespace

std::vector<FuzzSeed> CommandLineSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("args-", {
        "-oe\0" "4\0" "-maxshaderlights\0" "8\0" "-maxnearestlights\0" "2"s,
        "-u\0" "pilot\0" "-p\0" "secret\0" "-mp"s,
        "-p\0" "-oe\0" "7\0" "-doVR\0" "-noVR"s,
        "-u\0" "-oe\0" "-p\0" "-p\0" "last\0" "stray word"s,
    });
}

std::vector<FuzzSeed> BindLineSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("binds-", {
        "w +Forward\ns +Back\na +TurnLeft\nd +TurnRight\nSPACE Activate\nESCAPE Quit\n",
        "MWHEELUP Weapon1\nMWHEELDOWN Missile1\nMOUSE1 +Fire\nMOUSE2 +AltFire\nF1 Help\nTAB +TopList\n",
        "JOY1_BUTTON1 Activate\nJOY1_HAT_UP nav\nJOY1_AXIS_X Throttle\nSHIFT+w FlyModeToggle\n",
        "UPARROW \"say hello\"\n1 \"Weapon1; Weapon2\"\nNOSUCHKEY Activate\n\n",
    });
}

std::vector<FuzzSeed> MathTextSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("text-", {"1 2 3", "0.5 -0.5 0.5 0.5", "255 128 0 255", "1.5e3,-2e-4 7", "0 0 0 1 9 9",
                               "nan inf -inf", "   -1   "});
}

std::vector<FuzzSeed> NodeTextSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("node-", {
        "Type = 4; Effect = engine_exhaust; Scale = 2; TimeOffset = 0.5;",
        "Type = 4; Index = 2; Scale = 0.25;",
        "Type = 5; Name = smoke01; TimeOffset = 1; TimeOffset = 2;",
        "Effect = spark_burst;Type = 4",
        "3",
    });
}

std::vector<FuzzSeed> ShipPortSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("ports-", {
        "Gun1=n0,0|Gun2=n1,1|Thruster=n2,3|Cell=n3,4\0" "5\0" "Type = 5; Index = 3; Name = smoke01; Scale = 2.0\0"
        "3\0" "Type = 4; Name = glow"s,
        "Turret=n1,5|Big=n2,1|Big=n0,1\0" "Type = 6\0" "12\0" "Type = 5; Name = fire; Scale = 0.5"s,
        "A=n0,0|B=n1\0" "7"s,
    });
}

std::vector<FuzzSeed> UIDriverSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("ui-", {
        "200x100\0" "12:Sans\0" "255 128 0\0" "1 2 3 4"s,
        "QUARTERxHALF\0" "+2:Mono\0" "10 20 30 40\0" "0.5 0.25 -1 8"s,
        "x40\0" "-1\0" "0 0\0" "1 2 3"s,
        "80x\0" "24\0" "255 255 255 128\0" "1e3 2e3 3e3 4e3"s,
        "\0\0\0\0" "VALUE=t2\nVALUE=z2\nVISIBLE=NO\nVISIBLE=YES\n3=three\n2\nFONT=14\nSCROLL=pagedown"s,
        "\0\0\0\0" "ACTIVE=NO\nTITLE=x\nBGCOLOR=1 2 3 4 +\nUV=0 0 1 1\nSEGMENTED=0.1 0.1 0.9 0.9\nCARET=-1"s,
        "\0\0\0\0" "@\x01\n@\x02=maybe\nRASTERSIZE=10x10\nALIGNMENT=ARIGHT\nREPOPULATELIST=YES\n1"s,
    });
}

std::vector<FuzzSeed> LedSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("led-", {
        "# a dialog\nmain = dialog[TITLE=\"Main\"](vbox(label(\"Name:\"), button(\"OK\", do_ok)))\n",
        "pic = image(2, 2, 1, 2, 3, 0)\nc = color(255, 128, 0)\nm = menu(item(\"Open\", do_open), separator(), "
        "submenu(\"More\", menu(item(\"x\", x))))\n",
        "% classes\nm = matrix(cell_cb)\nt = tabs(fill(), hbox(text(t1), toggle(\"on\", t2)))\n"
        "k = hotkeys(\"K_cA\", a, \"K_ESC\", b)\n",
        "d = dialog(frame(radio(vbox(toggle('a', a), toggle('b', b)))))\nz = zbox(canvas(draw), list(pick), "
        "multiline(edit), user())\n",
    });
}

std::vector<FuzzSeed> AttributeSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("attributes-", {
        "SIZE=100x20, VALUE=2, BORDER=YES, FGCOLOR=\"255 0 0\", FONT=\"12:Sans\"\0" "K_ESC\0"
        "VALUE=1, ACTIVE=NO, TITLE=\"changed\""s,
        "RASTERSIZE=320x200, MARGIN=4x2, GAP=3, EXPAND=YES, ALIGNMENT=ACENTER\0" "K_cA\0" "SIZE=50x10, VISIBLE=NO"s,
        "1=\"first\", 2=\"second\", 3=\"third\", VALUE=3, DROPDOWN=YES, VISIBLE_ITEMS=5\0" "K_F1\0" "VALUE=1"s,
        "SCROLLBARSIZE=12, POSX=0.5, POSY=0.25, XMAX=10, DX=2, BGCOLOR=\"0 0 64\"\0" "a\0" "SCROLLBARSIZE=16"s,
        "UV=\"0 0 1 1\", CENTERUV=\"0.25 0.25 0.75 0.75\", WORDWRAP=YES, 3DMODE=YES, FULLSCREEN=YES\0" "K_SP\0" ""s,
    });
}

std::vector<FuzzSeed> ScanfSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("scanf-", {
        "Pilot\nA:%5.5%d\nB:%10.10%s\n\0" "3\nx\0" "0x10\nhello"s,
        "T\nA:%8.8%x\nF:%12.12%.10f\nL:%12.12%.3lf\nE:%20.20%Le\nH:%6.6%-+05hd\n\0" "255\n0.1\n2.5\n1e300\n-70000\0" "!"s,
        "T\nA:%5.5%lu\nO:%6.6%#o\nS:%3.3%-2.1s\n\0" "-1\n8\nabcdef\0" "abc\n010\n"s,
        "T\nA:%5.5%n\n\0" "1\0"s,
    });
}

std::vector<FuzzSeed> MaterialVariantSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("spec-", {
        "blue",
        "gold;Texture=\"fx/spark.tga\" RGBPeak=\"1 0.8 0\"",
        "glow;Techniques=\"glow\"",
        "red;RGBInitial=\"1 0 0\",AlphaFinal=\"0.5\",FinalTime=\"2\"",
        "odd;nokey\"skipped\";Blend=\"oneone\"",
        "cut;Texture=\"unterminated",
    });
}

std::vector<FuzzSeed> ParameterTextSeeds(const FuzzSeedPlace&)
{
    return {
        Selected("ship", 1,
                 "Mass=1200\nHitPoints=400\nShieldMaxStrength=500\nShieldRegenRate=30\nShieldRepairTime=4\n"
                 "BatteryDrain=2.5\nNumPowerCellPorts=2\nActivePorts=Gun1=hp_gun1,0|Cell=hp_cell,4\n"
                 "SecondaryColor=1 0.5 0 1\nCoM=0 0.5 -1\nScale=2\nRadarBlip=3\nUnSelectable=false\n"),
        Selected("object", 0,
                 "Mass=40\nRigid=true\nOccludeRadar=1\nJumpPreventionRange=500\nExplosion=StdExplosion\n"
                 "MeshName=rock\nMeshFile=meshes/rock.gaf\nUseLOD=1\nReplacementMaterialSuffix=dark\n"
                 "UseOBBSphere=1\nSoundLoop=hum\nSoundCollision=clang\nRandSeed=7\n"),
        Selected("missile", 2,
                 "Damage=120\nDamageType=2\nTimeOut=8\nDeathTimeOut=1.5\nDefaultRemoteEngine=1\nNoOG\n"
                 "Type=3\nMaxMissiles=20\nAddOn=fuzzaddon\nDefaultAmmoQuantity=10\n"),
        Selected("odd", 4, "Mass=-1e40\nHitPoints=99999999999\nScale=nan\nCoM=1 2\nSecondaryColor=\nType= 3\n=\n"),
        // One of each further class, by its index in the target's class
        // list; bit 7 makes the object the local node's.
        Selected("torpedo", 0x80 | 3, "Damage=80\nTimeOut=6\nExplosion=fuzzobject\nEffectName=trail\n"
                                      "IsNetworkExplosion=1\nMass=5\n"),
        Selected("guided", 0x80 | 4, "MaxSpeed=120\nSpinConst=10\nRadarFOV=0.6\nproximity=30\n"
                                     "LockoutDistance=50\nThrustOffset=-2\nExhaust=flame\nTimeOut=9\n"),
        Selected("safezone", 5, "size=100 50 200\nissphere=true\nName=harbour\nBeamTexture=fence\n"),
        Selected("mine", 0x80 | 6, "proximity=40\nsetuptime=0.5\nTimeToStop=2\nDamage=300\n"),
        Selected("sentry", 0x80 | 7, "weapon=fuzzaddon\npowercell=fuzzaddon\nproximity=-60\nType=0\n"
                                     "ObjectType=fuzzobject\nPowerMaximum=50\n"),
        Selected("explosion", 0x80 | 8, "areaeffectradius=25\nDamage=40\nDamageType=1\nForce=1e6\n"
                                        "SelfDamagePercent=150\nBatteryDrain=3\nExplosionVisualType=2\n"),
        Selected("beam", 0x80 | 9, "Length=1e30\nExplosion=fuzzobject\nBeamTexture=beam\nTimeOut=0.2\n"
                                   "UseOBBLine=true\n"),
        Selected("beamfence", 10, "BeamTexture=fence\nHitPoints=500\nDamage=5\n"),
        Selected("spawnzone", 11, "size=-5 0 nan\nlua_zone=1\nNoOG\nUnSelectable=true\n"),
        Selected("powerup", 0x80 | 12, "ItemType=fuzz addon item\nTimeout=3\nMeshName=crate\n"),
        Selected("station", 13, "HitPoints=20000\nMeshName=station\nMeshFile=meshes/station.gaf\n"),
        Selected("navpoint", 0x80 | 14, "radius=500\nHUDicon=3\nRadarBlip=7\n"),
        Selected("ngon", 15, "HitPoints=10\nScale=0\nCoM=nan nan nan\n"),
    };
}

std::vector<FuzzSeed> ClientSetSeeds(const FuzzSeedPlace&)
{
    return {
        Selected("config", 1,
                 "fov 90\nsnd_volume 0.5\nhailmsg \"Hello there\"\nconvergence 50\nrHUDxscale 540\n"
                 "rHUDyscale 540\nautoaim 0\nflightCameraMode 2\nfilterlongrangemsgs 1\nrglow 0"),
        Selected("console", 0,
                 "rSceneLODBias 2.5\nrDistanceLODBias -1\nautoaim 1\nautoaim 0\nautoaim 1\nsFriendlyFire 1\n"
                 "update_k 0.3\nhailmsg"),
        Selected("forms", 0, "\nnosuch 1\nfov\nfov 1 2\nhailmsg \"a;b\"\nsnd_mixahead -3\nrshadowmapsize 4096"),
    };
}

std::vector<FuzzSeed> DataPathSeeds(const FuzzSeedPlace&)
{
    return TextSeeds("path-", {"screenshots/shot0001.png", "a/b/../c.png", "../outside.png", "/etc/passwd",
                               "C:\\Windows\\file", "dir\\..\\..\\x", "./here/.hidden", "..", "x/..y/z.."});
}
