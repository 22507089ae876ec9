[Plugin]
  Flag  
;Offset=1
#Offset1=2
=novalue
Offset3
