[Plugin]
Multi=2
Offset=10
SearchData=AA
ReplaceData=BB
Offset1=20
SearchData1=" BB "
ReplaceData1=CC
