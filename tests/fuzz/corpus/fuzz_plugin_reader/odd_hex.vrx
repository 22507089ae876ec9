[Plugin]
Multi=3
Offset=0x1A
SearchData=12 34
ReplaceData=ABC
Offset1=1a2b zz
SearchData1=1
ReplaceData1=12345
Offset2=00000110
SearchData2=51769
ReplaceData2=zz
