// Seeds of fuzz/matrixattr_fuzz.cpp: attribute steps and clicks, one a
// line, as drawn at the top of that target.
#include <string>

#include "fuzzseeds/fuzzseeds.h"

// Reads no sample files: the FuzzSeedPlace argument is unnamed and unused, so every seed comes
// from the fixed texts below.
std::vector<FuzzSeed> MatrixAttributeSeeds(const FuzzSeedPlace&)
{
    // Most texts set NUMCOL and NUMLIN before their other steps. One sets NUMCOL to 2147483647,
    // the largest 32-bit int, along with negative and oversized counts. The last builds a
    // 300-character cell value at run time with std::string.
    return TextSeeds("matrix-", {
        "NUMCOL=3\nNUMLIN=4\n1:1=Hull\n2:0=Second\n0:2=Speed\nWIDTH2=40\nHEIGHT1=30\nALIGNMENT1=ALEFT",
        "NUMCOL=2\nNUMLIN=2\n1:2=(iupluaauto 1)\n1:2=text\n2:1=(iupluaauto 2)\n2:2=(iupluaauto 9)",
        "NUMCOL=4\nNUMLIN=3\nMARK_MODE=CELL\nMARKED=101010101010\nMARK_MODE=LIN\nMARKED=L010\nMARKED=C1111",
        "NUMCOL=2\nNUMLIN=2\n1:1=a\nBGCOLOR1:1=10 20 30 -1\nBGCOLOR*:1=1 2 3\nBGCOLOR1:*=4 5 6\nFGCOLOR0:*=7 8 9",
        "NUMCOL=3\nNUMLIN=3\n1:1=x\n!c 0 1\n!d\n!e\n!c 2 3\n!d\n!x\n!d\n!l",
        "NUMCOL=3\nNUMLIN=5\nADDCOL=1\nADDCOL=99\nDELCOL=2-2\nDELLIN=1--1\nADDLIN=1\nDELLIN=9",
        "NUMCOL=2147483647\nNUMLIN_VISIBLE=-5\nNUMCOL_VISIBLE=99999999999\nSHOW9:9=\nWIDTH-1=5\n-1:-1=x\n*:*=y",
        "NUMCOL=1\nNUMLIN=1\n1:1=" + std::string(300, 'W') + "\nVSCROLLVISIBILITY=YES\nVSCROLLVISIBILITY",
    });
}
