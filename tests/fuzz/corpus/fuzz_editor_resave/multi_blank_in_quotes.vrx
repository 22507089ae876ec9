[Plugin]
Multi=" 3"
Offset=10
SearchData=AA
ReplaceData=BB
Offset1=20
SearchData1=11
ReplaceData1=22
Offset2=30
SearchData2=33
ReplaceData2=44
