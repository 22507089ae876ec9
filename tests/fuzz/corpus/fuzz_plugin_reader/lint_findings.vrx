[Plugin]
Autor=X
Multi=4
Offset=00000020
SearchData=AABB
ReplaceData=CC
Offset1=00000021
SearchData1=bb
ReplaceData1=DD
searchdata1=EE
Offset5=10
=zz
info=✓ Ё
[Other]
k=v
[ plugin ]
Offset=30
