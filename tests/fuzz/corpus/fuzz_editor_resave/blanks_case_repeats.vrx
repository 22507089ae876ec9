[Plugin]
 offset = "0x10" 
SEARCHDATA=' 01'Multi = '2' 
ReplaceData1
Offset=20
searchdata1=	"0A"
