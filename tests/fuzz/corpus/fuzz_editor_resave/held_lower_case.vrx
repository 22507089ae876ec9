[Plugin]
Offset=10
SearchData=aabb
ReplaceData=CCDD
Multi=1
